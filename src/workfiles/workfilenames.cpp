// The full names of the two work files.
#include "workfiles/workfiles.h"

PathText commandFileName;
PathText listingFileName;
