// The full names of the two work files, and where they were made.
#include "workfiles/workfiles.h"

PathText commandFileName;
PathText listingFileName;
bool workFilesMoved;
