// What the process files of the POSIX backend (start, program directories,
// breaks and stops, job control, environment, child runs, limits) share:
// the one record of the process, and the signals that end a run.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::detail {

// Signals that end a run from outside: kill and timeout send SIGTERM, a
// closed terminal SIGHUP, the quit key SIGQUIT, a reader that went away
// SIGPIPE (to a companion: VELDIN's break handling ignores it); the others
// are every further signal whose default would end the process and leave
// its child running. Unlike a break they are not handed
// to the child: whoever receives one ends its own child first. SIGXFSZ is
// not among them: with it ignored a write past the size limit fails as on a
// full disk.
inline constexpr int kStopSignals[] = {SIGTERM, SIGHUP,    SIGQUIT,   SIGPIPE, SIGALRM,
                                       SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU};
inline constexpr size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// How long a child asked to end may take before it is killed. VELDIN waits
// longer than the interpreter, which first waits for a child of its own.
inline constexpr int kChildGraceMs = 2000;
inline constexpr int kBreakingChildGraceMs = 5000;

// What the process recorded at its start and learnt since.
struct ProcessState {
  std::string commandLine;            // argv[1..] joined by single blanks
  std::string programDir;             // host directory of the running program
  std::string companionDir;           // host directory of cmdproc and chkdsk.com
  struct sigaction startInterrupt;    // SIGINT as it was at start
  struct sigaction startStop[kStopSignalCount];   // each stop signal as it was at start
  struct sigaction ownInterrupt;      // SIGINT while the program itself runs
  bool swapped = false;               // a child's handling is in force
  bool childRan = false;              // a child was started since the swap
  volatile sig_atomic_t heldBreak = 0;   // a break came since the swap
  uint16_t lastExit = 0;              // exit word of the last child
  volatile sig_atomic_t child = 0;    // pid of the running child, 0 when none
  volatile sig_atomic_t stopStatus = -1;   // exit status on a stop signal; -1 ends by the signal
  volatile sig_atomic_t childGraceMs = kChildGraceMs;   // see kChildGraceMs
  bool quiet = false;                 // the answer alone: children write to the null device
};

// The one record of the process (processstart.cpp).
extern ProcessState process;

// The host directory of the running program, from /proc/self/exe, else from
// `argv0`, else the current directory (programdirs.cpp).
std::string findProgramDir(const char* argv0);

// The host directory of the companions, found from the program's own
// directory `ownDir` (programdirs.cpp).
std::string findCompanionDir(const std::string& ownDir);

// Every stop signal ends the process as a break does, except one ignored at
// start (breaks.cpp).
void installStopHandlers();

// Ctrl-Z and continue keep the terminal as the process left it
// (jobcontrol.cpp).
void installJobControlHandlers();

// The program's environment for a child, the entries `own` in place of any
// of the same names (environment.cpp).
std::vector<char*> childEnvironment(std::vector<std::string>& own);

}  // namespace host::detail
