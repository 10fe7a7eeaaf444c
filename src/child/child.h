// The two child program runs: the verify run and the command-file run.
#pragma once

#include "run/text.h"

void verifyDisk();
void runCommandFile();

// Looks for `program` in the current directory (where the platform runs
// programs from there), then along `path` (entries separated by ";"); empty
// text when it is nowhere.
PathText findProgram(const char* program, const LineText& path);
