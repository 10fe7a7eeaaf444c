// The listing scan: fragmented-file lines and their totals.
#pragma once

#include <cstdint>

#include "run/channel.h"
#include "run/text.h"

void scanListing();

// Reads the next line of a listing; false when the listing has ended (at
// its physical end or at the first Ctrl-Z) and no line was read.
bool readListingLine(TextChannel& listing, LineText& line);

// The two work files, and the file standard output goes to, under the full
// names the checker gives the files it reports; empty text for a name the
// system cannot complete, or for an output that is no file.
struct WorkFileFullNames {
  PathText commandFile;      // the command file's full name
  PathText listing;          // the listing's full name
  PathText standardOutput;   // the full name of the file standard output goes to
};
WorkFileFullNames workFileFullNames();

// True when a fragmented-file line is about one of the run's own files: its
// path, up to the blank that ends it, is one of the full names.
bool namesWorkFile(const LineText& line, const WorkFileFullNames& names);

// Converts a block text: blanks, sign, decimal or "$" hexadecimal; 0 for
// anything that is not a number within 32 bits.
int32_t convertBlockText(const Text<10>& text);
