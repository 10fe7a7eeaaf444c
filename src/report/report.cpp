// The listing scan and its totals.
#include "report/report.h"

void scanListing() {}
bool readListingLine(TextChannel&, Text255&) { return false; }
int32_t convertBlockText(const Text<10>&) { return 0; }
