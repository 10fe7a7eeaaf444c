// chkdsk.com: the disk checker that VELDIN runs for its verify run. For
// "chkdsk [d:][path][pattern]" it writes a volume summary and, with a file
// pattern, one line for every matching file of that directory that is
// stored in more than one piece. The interpreter carries out the same check
// itself for the command file's lines.
#include "../wholetext.h"
#include "check.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

int main(int argc, char** argv) {
  host::start(argc, argv);
  dos::terminate(static_cast<uint8_t>(chkdsk::check(wholetext::commandTail())));
}
