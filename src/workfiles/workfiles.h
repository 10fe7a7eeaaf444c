// The two uniquely named work files and their end.
#pragma once

#include "run/text.h"

extern Text255 commandFileName;   // full name of the command file, or its error token
extern Text255 listingFileName;   // full name of the listing file, or its error token

// Creates an empty file in `dir` with extension `extension` and returns its
// full name, or an error token ("#A-", "#B-" or "#C-" and the DOS error).
Text255 allocateWorkFile(const Text255& dir, const char* extension);

// Renames the work file to `target` (completed in workDir when it names no
// directory); reports 237 on failure.
void keepWorkFile(const Text255& workFile, const Text255& target);

// Erases the work file; reports 240 on failure.
void deleteWorkFile(const Text255& workFile);
