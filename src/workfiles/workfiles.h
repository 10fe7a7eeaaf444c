// The two uniquely named work files and their end.
#pragma once

#include "platform/dos.h"
#include "run/text.h"

extern PathText commandFileName;   // full name of the command file, or its error token
extern PathText listingFileName;   // full name of the listing file, or its error token
extern bool workFilesMoved;        // made in the platform's fallback directory, not where asked

// Creates an empty file in `dir` with extension `extension` and returns its
// full name, or an error token ("#A-", "#B-" or "#C-" and the DOS error).
// `dirError` receives the error of the unique create ("#A-"), 0 otherwise.
PathText allocateWorkFile(const PathText& dir, const char* extension, dos::DosError* dirError);

// Renames the work file to `target` (completed with the work file's own
// directory when it names none, or the current one where the work files
// were moved); where the platform copies across devices and a rename
// cannot, copies it and erases the work file. Reports 237 on failure.
void keepWorkFile(const PathText& workFile, const PathText& target);

// Erases the work file; reports 240 on failure.
void deleteWorkFile(const PathText& workFile);
