// chkdsk.com: the disk checker that VELDIN runs for its verify run. For
// "chkdsk [d:][path][pattern]" it writes a volume summary and, with a file
// pattern, one line for every matching file of that directory that is
// stored in more than one piece. The interpreter carries out the same check
// itself for the command file's lines.
//
// Beside DOS's wildcard patterns, the last element may be a host file's
// exact-name form, "=." and the file's presented name ("=..env",
// "=.a~7Eb", "=.data"): it matches that one name alone, byte for byte, so
// that a file named on the host is checked alone whatever its bytes. "="
// stands in no DOS name or pattern, and a command line and the interpreter
// carry it as it is. A form that names no possible file ("=", "=.", "=.a*",
// "=.a~zz") is refused as an invalid target is.
#include <signal.h>

#include "../wholetext.h"
#include "check.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

namespace {

// A break ends the checker by the break itself, as it would anyway, once
// the screen has the rest of what was written before it.
void endByBreak(int) {
  host::writeHeldConsoleOnBreak();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
}

void takeUserBreak() {
  struct sigaction atStart {};
  sigaction(SIGINT, nullptr, &atStart);
  if (atStart.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = endByBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  host::start(argc, argv);
  takeUserBreak();
  dos::terminate(static_cast<uint8_t>(chkdsk::check(wholetext::commandTail())));
}
