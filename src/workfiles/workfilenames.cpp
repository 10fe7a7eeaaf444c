// The full names of the two work files.
#include "workfiles/workfiles.h"

Text255 commandFileName;
Text255 listingFileName;
