// The break and the stop signals: how each ends the process and the child it
// runs, and how the break is the child's while a child runs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"

namespace host {
namespace {

using detail::process;

constexpr uint8_t kBreakStatus = 255;
constexpr int kChildPollMs = 10;

void sleepMs(int ms) {
  struct timespec left {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

// Ends the running child and waits for it: it is asked to end (and woken
// if stopped), and killed if it has not ended within the grace time.
// Safe in a signal handler.
void endChild() {
  const pid_t child = process.child;
  if (child <= 0) return;
  kill(child, SIGTERM);
  kill(child, SIGCONT);
  for (int waited = 0; waited < process.childGraceMs; waited += kChildPollMs) {
    if (waitpid(child, nullptr, WNOHANG) != 0) return;
    sleepMs(kChildPollMs);
  }
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

// Ends the process as the signal would have, but leaves no core file in the
// directory it runs in.
[[noreturn]] void endBySignal(int signal) {
  const struct rlimit noCore {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

void onBreak(int) {
  writeHeldConsoleOnBreak();
  endChild();
  detail::removeOwnFiles();
  detail::restoreTerminal();
  _exit(kBreakStatus);
}

// While the break is the child's: it is noted, and passed to the child
// when there is one, which gets it from the terminal too unless it did
// not exist yet or the break was sent to this process alone.
void holdBreak(int) {
  process.heldBreak = 1;
  const pid_t child = process.child;
  if (child > 0) kill(child, SIGINT);
}

void onStop(int signal) {
  writeGatheredAppendsOnBreak();
  writeHeldConsoleOnBreak();
  endChild();
  detail::removeOwnFiles();
  detail::restoreTerminal();
  if (process.stopStatus >= 0) _exit(process.stopStatus);
  endBySignal(signal);
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : detail::kStopSignals) sigaddset(&set, signal);
  return set;
}

// Takes the program's own break handling back. A break held since the swap
// belongs to the child's run: a child that then ended cleanly counts as
// broken off; without a child it ends the program as its own break would.
void takeBreakBack() {
  sigset_t breakOnly, before;
  sigemptyset(&breakOnly);
  sigaddset(&breakOnly, SIGINT);
  sigprocmask(SIG_BLOCK, &breakOnly, &before);
  sigaction(SIGINT, &process.ownInterrupt, nullptr);
  const bool held = process.heldBreak;
  process.heldBreak = 0;
  if (held && process.childRan && process.lastExit == 0) process.lastExit = 0x0100;
  if (held && !process.childRan) raise(SIGINT);
  process.childRan = false;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// Every stop signal ends the process through onStop, except one ignored
// at start (nohup), which stays ignored.
void detail::installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_mask = stopSignals();
  sigaddset(&action.sa_mask, SIGINT);
  for (size_t i = 0; i < kStopSignalCount; ++i) {
    sigaction(kStopSignals[i], nullptr, &process.startStop[i]);
    if (process.startStop[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

sigset_t detail::stopSignalsAndBreak() {
  sigset_t set = stopSignals();
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace host

namespace dos {

// A stop signal then ends the program as a break does, at any time, a
// child's run included. A reader that has gone is no stop: the program's
// write to it fails, and ends the run as any failed console write does
// (children still get SIGPIPE as it was at start).
void installBreakHandler() {
  host::detail::process.stopStatus = host::kBreakStatus;
  host::detail::process.childGraceMs = host::detail::kBreakingChildGraceMs;
  struct sigaction action {};
  action.sa_handler = host::onBreak;
  action.sa_mask = host::stopSignals();
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Only the break is handed to the child; the stop signals stay the
// program's own, since only it can end the child it started. The program
// shares the child's terminal, so it sees the child's breaks: it holds
// them for the child instead of ending, and none is lost before the child
// has taken the start's handling, nor after it has ended. A break ignored
// at start stays ignored.
void swapVectors() {
  host::detail::ProcessState& process = host::detail::process;
  if (!process.swapped) {
    struct sigaction held {};
    held.sa_handler = process.startInterrupt.sa_handler == SIG_IGN ? SIG_IGN : host::holdBreak;
    held.sa_mask = host::stopSignals();
    process.heldBreak = 0;
    process.childRan = false;
    sigaction(SIGINT, &held, &process.ownInterrupt);
  } else {
    host::takeBreakBack();
  }
  process.swapped = !process.swapped;
}

}  // namespace dos
