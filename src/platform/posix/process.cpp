// Processes and environment: the command tail, environment lookup, break
// and stop handling, running a child and its exit word.
// Assumes Linux: fork, execveat, waitid, sigaction, getrlimit, /proc/self/exe.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/aheadpool.h"

extern char** environ;

namespace host {
namespace {

// Names and tails follow the host: a path at the host's limit, in the DOS
// view, fits whole, and a tail holds a line of two such paths.
constexpr uint16_t kNameLimit = dos::kPathCapacity;
constexpr uint16_t kTailLimit = dos::kLineCapacity;
// The walk's depth follows from the stack the process may grow. One level
// takes its directory search and a few words (under 1 KB, whatever the
// build); it is given twice that. The reserve holds what runs above the
// walk, the environment and arguments at the stack's top, and the calls the
// deepest level makes: a run's own deepest calls, reading the listing back,
// take about 220 KB, the command line's reading about 110 KB, as the host's
// texts are large. A stack smaller than the reserve holds no run.
// Directory searches read their directory whole and hold no descriptor
// while deeper levels run, so descriptors set no bound.
constexpr size_t kStackPerWalkLevel = 2048;
constexpr size_t kStackReserve = 512 * 1024;
// An unlimited stack is taken as this much: far more than any tree that
// fits the host's path limit needs.
constexpr size_t kUnlimitedStack = 64 * 1024 * 1024;
constexpr uint16_t kDeepestWalk = 0xFFFF;
constexpr uint8_t kBreakStatus = 255;

// Signals that end a run from outside: kill and timeout send SIGTERM, a
// closed terminal SIGHUP, the quit key SIGQUIT, a reader that went away
// SIGPIPE (to a companion: VELDIN's break handling ignores it); the others
// are every further signal whose default would end the process and leave
// its child running. Unlike a break they are not handed
// to the child: whoever receives one ends its own child first. SIGXFSZ is
// not among them: with it ignored a write past the size limit fails as on a
// full disk.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP,    SIGQUIT,   SIGPIPE, SIGALRM,
                                SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU};
constexpr size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// How long a child asked to end may take before it is killed. VELDIN waits
// longer than the interpreter, which first waits for a child of its own.
constexpr int kChildGraceMs = 2000;
constexpr int kBreakingChildGraceMs = 5000;
constexpr int kChildPollMs = 10;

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

ProcessState state;

std::string findProgramDir(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    return detail::parentOf(path);
  }
  if (argv0 != nullptr && realpath(argv0, path) != nullptr) return detail::parentOf(path);
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : "/";
}

// Installed, the companions have a directory of their own, found from the
// program's by the path that the build gives; in the build tree they stand
// beside it.
std::string findCompanionDir(const std::string& ownDir) {
  const std::string installed = std::string(VELDIN_COMPANION_DIR).rfind('/', 0) == 0
                                    ? std::string(VELDIN_COMPANION_DIR)
                                    : detail::joinPath(ownDir, VELDIN_COMPANION_DIR);
  char path[PATH_MAX];
  struct stat st;
  if (realpath(installed.c_str(), path) != nullptr &&
      stat(detail::joinPath(path, "cmdproc").c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return path;
  return ownDir;
}

// Standard handles that are closed at start are opened on the null device,
// so that no file the program opens later takes their place.
void fillClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  standardHandlesMoved();
}

void sleepMs(int ms) {
  struct timespec left {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

// Ends the running child and waits for it: it is asked to end (and woken
// if stopped), and killed if it has not ended within the grace time.
// Safe in a signal handler.
void endChild() {
  const pid_t child = state.child;
  if (child <= 0) return;
  kill(child, SIGTERM);
  kill(child, SIGCONT);
  for (int waited = 0; waited < state.childGraceMs; waited += kChildPollMs) {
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
  state.heldBreak = 1;
  const pid_t child = state.child;
  if (child > 0) kill(child, SIGINT);
}

void onStop(int signal) {
  writeGatheredAppendsOnBreak();
  writeHeldConsoleOnBreak();
  endChild();
  detail::removeOwnFiles();
  detail::restoreTerminal();
  if (state.stopStatus >= 0) _exit(state.stopStatus);
  endBySignal(signal);
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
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
  sigaction(SIGINT, &state.ownInterrupt, nullptr);
  const bool held = state.heldBreak;
  state.heldBreak = 0;
  if (held && state.childRan && state.lastExit == 0) state.lastExit = 0x0100;
  if (held && !state.childRan) raise(SIGINT);
  state.childRan = false;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Every stop signal ends the process through onStop, except one ignored
// at start (nohup), which stays ignored.
void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_mask = stopSignals();
  sigaddset(&action.sa_mask, SIGINT);
  for (size_t i = 0; i < kStopSignalCount; ++i) {
    sigaction(kStopSignals[i], nullptr, &state.startStop[i]);
    if (state.startStop[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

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

// A stop from the terminal that was ignored at start stays ignored.
void installJobControlHandlers() {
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

const char* findEntry(const char* name) {
  const size_t length = std::strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  return nullptr;
}

// The host's PATH with ";" between entries, each absolute entry in the DOS
// view, and the companions' directory last. Empty, "." and other
// relative entries name a place by the current directory, which is usually
// the tree being examined; they are left out, so that nothing found there
// is ever run. Entries that would not fit in `room` characters before the
// companions' directory are left out whole: a cut entry would name
// another directory, and a cut-off last entry would hide the companion
// checker.
std::string dosPath(const char* hostPath, size_t room) {
  const std::string own = toDos(state.companionDir);
  std::string out;
  if (hostPath != nullptr) {
    const std::string text = hostPath;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(':', pos);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(pos, end - pos);
      pos = end + 1;
      if (entry.empty() || entry[0] != '/') continue;
      const std::string shown = toDos(entry);
      if (out.size() + shown.size() + 1 + own.size() > room) break;
      out += shown + ';';
    }
  }
  return out + own;
}

std::vector<std::string> splitAtBlanks(const std::string& tail) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < tail.size()) {
    while (pos < tail.size() && (tail[pos] == ' ' || tail[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') ++end;
    if (end > pos) words.push_back(tail.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// Starts the program open on `program`, the file itself and never a path
// to it that could meanwhile lead elsewhere. A script's interpreter reads
// the script through the descriptor, so for a script it stays open across
// the exec.
void execOpened(int program, char* const* argv, char* const* envp) {
  execveat(program, "", argv, envp, AT_EMPTY_PATH);
  if (errno != ENOENT) return;
  fcntl(program, F_SETFD, 0);
  execveat(program, "", argv, envp, AT_EMPTY_PATH);
}

// The program's environment for a child, the entries `own` (the current
// directories of the drives, the held work files) in place of any of the
// same names it was given itself, so that the child sees every drive where
// the program sees it and each work file as the program's own.
std::vector<char*> childEnvironment(std::vector<std::string>& own) {
  auto replaced = [&](const char* entry) {
    for (const std::string& mine : own)
      if (std::strncmp(entry, mine.c_str(), mine.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (!replaced(*entry)) envp.push_back(*entry);
  for (std::string& mine : own) envp.push_back(mine.data());
  envp.push_back(nullptr);
  return envp;
}

// "C:\X", "\X" or "/x", not "X", ".\X" or "C:X".
bool startsFromRoot(const char* name) {
  const size_t start = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' ? 2 : 0;
  return name[start] == '\\' || name[start] == '/';
}

// In the child: the start's break and stop handling and signal mask, then
// the program. A failed exec sends its errno up the pipe.
[[noreturn]] void runChild(int program, char* const* argv, char* const* envp, int reportFd,
                           const sigset_t& startMask) {
  sigaction(SIGINT, &state.startInterrupt, nullptr);
  for (size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &state.startStop[i], nullptr);
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  detail::keepHeldFilesOpen();
  if (state.quiet) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
  }
  execOpened(program, argv, envp);
  const int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// High byte how the child ended: 0 by itself (low byte its exit code), 1 by
// SIGINT, the user's break, 2 by any other signal.
uint16_t exitWord(int status) {
  if (WIFEXITED(status)) return static_cast<uint16_t>(WEXITSTATUS(status) & 0xFF);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) return 0x0100;
  return 0x0200;
}

}  // namespace

sigset_t detail::stopSignalsAndBreak() {
  sigset_t set = stopSignals();
  sigaddset(&set, SIGINT);
  return set;
}

void start(int argc, char** argv) {
  fillClosedStandardHandles();
  state = ProcessState{};
  for (int i = 1; i < argc; ++i) {
    if (i > 1) state.commandLine += ' ';
    state.commandLine += argv[i];
  }
  state.programDir = findProgramDir(argc > 0 ? argv[0] : nullptr);
  state.companionDir = findCompanionDir(state.programDir);
  sigaction(SIGINT, nullptr, &state.startInterrupt);
  installStopHandlers();
  installJobControlHandlers();
  detail::startDrives();
  detail::takeHandedFiles();
}

std::string programDir() { return state.programDir; }

std::string companionDir() { return state.companionDir; }

std::string dosSearchPath() { return dosPath(findEntry("PATH"), std::string::npos); }

size_t stackBytes() {
  struct rlimit stack {};
  size_t bytes = kUnlimitedStack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < bytes)
    bytes = static_cast<size_t>(stack.rlim_cur);
  return bytes;
}

bool stackHoldsRun() { return stackBytes() >= kStackReserve; }

void askForQuietRun() { state.quiet = true; }

}  // namespace host

namespace dos {

uint16_t nameLimit() { return host::kNameLimit; }
uint16_t tailLimit() { return host::kTailLimit; }
uint16_t walkDepthLimit() {
  const size_t bytes = host::stackBytes();
  if (bytes <= host::kStackReserve) return 0;
  const size_t levels = (bytes - host::kStackReserve) / host::kStackPerWalkLevel;
  return static_cast<uint16_t>(levels < host::kDeepestWalk ? levels : host::kDeepestWalk);
}

bool walkReadsOnce() { return true; }

bool unmatchedNameEndsRun() { return true; }

size_t commandLine(char* out, size_t cap) {
  host::detail::copyOut(host::state.commandLine, out, cap);
  return cap == 0 ? 0 : strnlen(out, cap);
}

bool getEnv(const char* name, char* out, size_t cap) {
  const char* value = host::findEntry(name);
  if (std::strcmp(name, "PATH") == 0) {
    host::detail::copyOut(host::dosPath(value, cap == 0 ? 0 : cap - 1), out, cap);
    return true;
  }
  if (std::strcmp(name, "COMSPEC") == 0 && value == nullptr) {
    host::detail::copyOut(host::toDos(host::detail::joinPath(host::state.companionDir, "cmdproc")), out, cap);
    return true;
  }
  host::detail::copyOut(value != nullptr ? value : "", out, cap);
  return value != nullptr;
}

// A stop signal then ends the program as a break does, at any time, a
// child's run included. A reader that has gone is no stop: the program's
// write to it fails, and ends the run as any failed console write does
// (children still get SIGPIPE as it was at start).
void installBreakHandler() {
  host::state.stopStatus = host::kBreakStatus;
  host::state.childGraceMs = host::kBreakingChildGraceMs;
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
  if (!host::state.swapped) {
    struct sigaction held {};
    held.sa_handler = host::state.startInterrupt.sa_handler == SIG_IGN ? SIG_IGN : host::holdBreak;
    held.sa_mask = host::stopSignals();
    host::state.heldBreak = 0;
    host::state.childRan = false;
    sigaction(SIGINT, &held, &host::state.ownInterrupt);
  } else {
    host::takeBreakBack();
  }
  host::state.swapped = !host::state.swapped;
}

bool quietRun() { return host::state.quiet; }

DosError execute(const char* program, const char* tail) {
  // Only a name from a root is started: a relative one would be found from
  // the current directory, usually the tree being examined.
  if (!host::startsFromRoot(program)) return kFileNotFound;
  // The program is opened from its directory's descriptor, a link as its
  // last element not followed, so what is run is what the name meant.
  host::detail::HostName target;
  DosError error = host::detail::resolve(program, &target);
  if (error != kOk) return error;
  const host::detail::Descriptor file(
      openat(target.parent.get(), target.leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return host::detail::errorFor(errno, target.path);
  struct stat st;
  if (fstat(file.get(), &st) != 0) return host::fromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  const std::vector<std::string> words = host::splitAtBlanks(std::string(tail, strnlen(tail, tailLimit())));
  std::vector<char*> argv;
  argv.push_back(target.path.data());
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> ownEntries{host::detail::currentDirectoriesEntry(), host::detail::heldFilesEntry()};
  const std::vector<char*> envp = host::childEnvironment(ownEntries);
  host::writeHeldConsole();
  host::writeGatheredAppends();
  host::ahead::end();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return host::fromErrno(errno);
  // The child's pid is known to the stop and break handlers from the moment
  // it exists until it has been reaped, so neither misses it. The child
  // holds a break until it has the start's handling; one that came before
  // it existed is passed on to it.
  const sigset_t watched = host::detail::stopSignalsAndBreak();
  sigset_t startMask;
  sigprocmask(SIG_BLOCK, &watched, &startMask);
  const pid_t child = fork();
  if (child == 0) host::runChild(file.get(), argv.data(), envp.data(), report[1], startMask);
  const int forkError = errno;
  if (child > 0) host::state.child = child;
  if (child > 0 && host::state.heldBreak) kill(child, SIGINT);
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return host::fromErrno(forkError);
  }
  close(report[1]);
  int execError = 0;
  ssize_t got;
  do got = read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  siginfo_t ended {};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  host::state.child = 0;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  if (got == static_cast<ssize_t>(sizeof execError)) return host::fromErrno(execError);
  host::state.lastExit = host::exitWord(status);
  host::state.childRan = true;
  return kOk;
}

uint16_t lastExitCode() { return host::state.lastExit; }

void terminate(uint8_t code) {
  host::writeGatheredAppends();
  host::writeHeldConsole();
  host::detail::removeOwnFiles();
  _exit(code);
}

}  // namespace dos
