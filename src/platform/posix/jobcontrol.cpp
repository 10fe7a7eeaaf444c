// Job control: a stop from the terminal (Ctrl-Z) and the continue after it
// leave the terminal as the process had it.
#include <signal.h>

#include <cerrno>

#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"

namespace host {
namespace {

// Ctrl-Z: the terminal goes back to how it was before the process stops,
// and the key mode comes back when it goes on, as it does after any
// continue. Where the stop is not carried out (a process group that no
// shell controls), the run goes on at once.
void onTerminalStop(int signal) {
  const int savedErrno = errno;
  detail::restoreTerminal();
  struct sigaction standard {}, own {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, &own);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, &before);   // stopped here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal, &own, nullptr);
  detail::resumeKeyMode();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  detail::resumeKeyMode();
  errno = savedErrno;
}

}  // namespace

// A stop from the terminal that was ignored at start stays ignored.
void detail::installJobControlHandlers() {
  struct sigaction action {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  action.sa_handler = onContinue;
  sigaction(SIGCONT, &action, nullptr);
  struct sigaction atStart {};
  sigaction(SIGTSTP, nullptr, &atStart);
  if (atStart.sa_handler == SIG_IGN) return;
  action.sa_handler = onTerminalStop;
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace host
