// The short and the long help screens.
#pragma once

void showHelp();
void pauseForKey();
