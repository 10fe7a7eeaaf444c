// The host list is the host's: on DOS none is ever asked for, so the scan
// never creates, adds to or closes one.
// Assumes nothing of DOS.
#include "platform/dos.h"

namespace dos {

bool hostListAsked() { return false; }

bool hostListExists(char* name, size_t cap) {
  if (cap > 0) name[0] = '\0';
  return false;
}

DosError createHostList() { return kOk; }

DosError addToHostList(const char*) { return kOk; }

DosError closeHostList() { return kOk; }

}  // namespace dos
