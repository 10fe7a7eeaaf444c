// VELDIN on a POSIX host: the host backend starts, then the run.
// Assumes the POSIX host backend is linked in.
#include "platform/posix/host.h"
#include "run/runsequence.h"

int main(int argc, char** argv) {
  host::start(argc, argv);
  runVeldin();
}
