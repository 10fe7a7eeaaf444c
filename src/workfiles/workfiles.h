// The two uniquely named work files and their end.
#pragma once

#include "run/text.h"

extern PathText commandFileName;   // full name of the command file, or its error token
extern PathText listingFileName;   // full name of the listing file, or its error token

// Creates an empty file in `dir` with extension `extension` and returns its
// full name, or an error token ("#A-", "#B-" or "#C-" and the DOS error).
PathText allocateWorkFile(const PathText& dir, const char* extension);

// Renames the work file to `target` (completed with the work file's own
// directory when it names none); reports 237 on failure.
void keepWorkFile(const PathText& workFile, const PathText& target);

// Erases the work file; reports 240 on failure.
void deleteWorkFile(const PathText& workFile);
