// The listing scan: fragmented-file lines and their totals.
#pragma once

#include <cstdint>

#include "run/channel.h"
#include "run/text.h"

void scanListing();

// Reads the next line of a listing; false when the listing has ended (at
// its physical end or at the first Ctrl-Z) and no line was read.
bool readListingLine(TextChannel& listing, LineText& line);

// Converts a block text: blanks, sign, decimal or "$" hexadecimal; 0 for
// anything that is not a number within 32 bits.
int32_t convertBlockText(const Text<10>& text);
