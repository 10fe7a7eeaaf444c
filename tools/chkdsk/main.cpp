// chkdsk.com: the disk checker that VELDIN runs for its verify run. For
// "chkdsk [d:][path][pattern]" it writes a volume summary and, with a file
// pattern, one line for every matching file of that directory that is
// stored in more than one piece. The interpreter carries out the same check
// itself for the command file's lines.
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
