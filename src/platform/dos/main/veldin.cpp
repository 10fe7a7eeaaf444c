// veldin.com: the start-up code hands over here, then the run.
// Assumes the DOS backend is linked in.
#include "platform/dos/internal.h"
#include "run/runsequence.h"

extern "C" [[noreturn]] void dosMain() {
  dosbackend::keepCommandTail();
  runVeldin();
}
