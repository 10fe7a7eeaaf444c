// Processes and environment: the command tail, environment lookup, break
// handling, running a child and its exit word.
// Assumes a POSIX host: fork, execv, waitpid, sigaction; /proc/self/exe on Linux.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

extern char** environ;

namespace host {
namespace {

constexpr uint16_t kNameLimit = 255;
constexpr uint16_t kTailLimit = 255;
constexpr uint16_t kWalkDepthLimit = 100;
constexpr uint8_t kBreakStatus = 255;

// What the process recorded at its start and learnt since.
struct ProcessState {
  std::string commandLine;            // argv[1..] joined by single blanks
  std::string programDir;             // host directory of the running program
  struct sigaction startInterrupt;    // SIGINT as it was at start
  struct sigaction startQuit;         // SIGQUIT as it was at start
  struct sigaction ownInterrupt;      // SIGINT while the program itself runs
  struct sigaction ownQuit;           // SIGQUIT while the program itself runs
  bool swapped = false;               // a child's handling is in force
  uint16_t lastExit = 0;              // exit word of the last child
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

void onBreak(int) {
  detail::restoreTerminal();
  _exit(kBreakStatus);
}

const char* findEntry(const char* name) {
  const size_t length = std::strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  return nullptr;
}

// The host's PATH with ";" between entries, each absolute entry in the DOS
// view, an empty one (the host's current directory) as ".", and the
// program's own directory last. Entries that would not fit in `room`
// characters before it are left out whole: a cut entry would name another
// directory, and a cut-off last entry would hide the companion checker.
std::string dosPath(const char* hostPath, size_t room) {
  const std::string own = toDos(state.programDir);
  std::string out;
  if (hostPath != nullptr) {
    const std::string text = hostPath;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(':', pos);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(pos, end - pos);
      const std::string shown = entry.empty() ? "." : entry[0] == '/' ? toDos(entry) : entry;
      if (out.size() + shown.size() + 1 + own.size() > room) break;
      out += shown + ';';
      pos = end + 1;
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

// In the child: the start's break handling, then the program. A failed exec
// sends its errno up the pipe.
[[noreturn]] void runChild(char* const* argv, int reportFd) {
  sigaction(SIGINT, &state.startInterrupt, nullptr);
  sigaction(SIGQUIT, &state.startQuit, nullptr);
  execv(argv[0], argv);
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

void start(int argc, char** argv) {
  state = ProcessState{};
  for (int i = 1; i < argc; ++i) {
    if (i > 1) state.commandLine += ' ';
    state.commandLine += argv[i];
  }
  state.programDir = findProgramDir(argc > 0 ? argv[0] : nullptr);
  sigaction(SIGINT, nullptr, &state.startInterrupt);
  sigaction(SIGQUIT, nullptr, &state.startQuit);
  detail::startDrives();
}

std::string programDir() { return state.programDir; }

}  // namespace host

namespace dos {

uint16_t nameLimit() { return host::kNameLimit; }
uint16_t tailLimit() { return host::kTailLimit; }
uint16_t walkDepthLimit() { return host::kWalkDepthLimit; }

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
    host::detail::copyOut(host::toDos(host::detail::joinPath(host::state.programDir, "cmdproc")), out, cap);
    return true;
  }
  host::detail::copyOut(value != nullptr ? value : "", out, cap);
  return value != nullptr;
}

void installBreakHandler() {
  struct sigaction action {};
  action.sa_handler = host::onBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void swapVectors() {
  if (!host::state.swapped) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &host::state.ownInterrupt);
    sigaction(SIGQUIT, &ignore, &host::state.ownQuit);
  } else {
    sigaction(SIGINT, &host::state.ownInterrupt, nullptr);
    sigaction(SIGQUIT, &host::state.ownQuit, nullptr);
  }
  host::state.swapped = !host::state.swapped;
}

DosError execute(const char* program, const char* tail) {
  if (program[0] == '\0') return kFileNotFound;
  std::string path;
  DosError error = host::toHost(program, &path);
  if (error != kOk) return error;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return host::detail::errorFor(errno, path);
  if (S_ISDIR(st.st_mode) || access(path.c_str(), X_OK) != 0) return kAccessDenied;
  const std::vector<std::string> words = host::splitAtBlanks(std::string(tail, strnlen(tail, tailLimit())));
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return host::fromErrno(errno);
  const pid_t child = fork();
  if (child < 0) {
    const int forkError = errno;
    close(report[0]);
    close(report[1]);
    return host::fromErrno(forkError);
  }
  if (child == 0) host::runChild(argv.data(), report[1]);
  close(report[1]);
  int execError = 0;
  ssize_t got;
  do got = read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (got == static_cast<ssize_t>(sizeof execError)) return host::fromErrno(execError);
  host::state.lastExit = host::exitWord(status);
  return kOk;
}

uint16_t lastExitCode() { return host::state.lastExit; }

void terminate(uint8_t code) { _exit(code); }

}  // namespace dos
