// The directory walk that writes the command file.
#include "walk/walk.h"

TextChannel commandFile;
Spinner spinner;

void buildCommandFile() {}
void walkDirectory(const Text255&) {}
void tickSpinner() {}
