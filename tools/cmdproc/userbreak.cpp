// The user break on the host: SIGINT with its default action ends the
// interpreter, which its parent sees as a death by SIGINT.
// Assumes a POSIX host: sigaction, raise.
#include "userbreak.h"

#include <signal.h>
#include <unistd.h>

#include "platform/posix/host.h"

namespace cmdproc {

namespace {

// How the break is being handled in this process.
struct BreakState {
  bool ignored = false;                // the break was ignored at start
  volatile sig_atomic_t seen = 0;      // a break came while a child ran
};

BreakState state;

void setInterrupt(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void noteBreak(int) { state.seen = 1; }

// The default action, once the screen has what was written before the break.
void endByBreak(int) {
  host::writeGatheredAppendsOnBreak();
  host::writeHeldConsoleOnBreak();
  setInterrupt(SIG_DFL);
  raise(SIGINT);
}

}  // namespace

void takeUserBreak() {
  struct sigaction atStart {};
  sigaction(SIGINT, nullptr, &atStart);
  state.ignored = atStart.sa_handler == SIG_IGN;
  if (!state.ignored) setInterrupt(endByBreak);
}

void holdBreakForChild() {
  if (!state.ignored) setInterrupt(noteBreak);
}

void endIfBrokenDuringChild() {
  if (state.ignored) return;
  setInterrupt(endByBreak);
  if (!state.seen) return;
  host::writeGatheredAppends();
  host::writeHeldConsole();
  setInterrupt(SIG_DFL);
  raise(SIGINT);
  _exit(128 + SIGINT);  // not reached: the default action ends the process
}

}  // namespace cmdproc
