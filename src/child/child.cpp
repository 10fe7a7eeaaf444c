// The verify run of the disk checker and the run of the command file.
#include "child/child.h"

void verifyDisk() {}
void runCommandFile() {}
Text255 findProgram(const char*, const Text255&) { return Text255{}; }
