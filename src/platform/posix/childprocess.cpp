// Running a child program: its start from an opened file, its arguments
// and handles, the wait for it and its exit word.
// Assumes Linux: fork, execveat, waitid.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"
#include "platform/posix/aheadpool.h"

namespace host {
namespace {

using detail::process;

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

// "C:\X", "\X" or "/x", not "X", ".\X" or "C:X".
bool startsFromRoot(const char* name) {
  const size_t start = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' ? 2 : 0;
  return name[start] == '\\' || name[start] == '/';
}

// In the child: the start's break and stop handling and signal mask, then
// the program. A failed exec sends its errno up the pipe.
[[noreturn]] void runChild(int program, char* const* argv, char* const* envp, int reportFd,
                           const sigset_t& startMask) {
  sigaction(SIGINT, &process.startInterrupt, nullptr);
  for (size_t i = 0; i < detail::kStopSignalCount; ++i)
    sigaction(detail::kStopSignals[i], &process.startStop[i], nullptr);
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  detail::keepHeldFilesOpen();
  if (process.quiet) {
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

void askForQuietRun() { process.quiet = true; }

}  // namespace host

namespace dos {

bool quietRun() { return host::detail::process.quiet; }

DosError execute(const char* program, const char* tail) {
  host::detail::ProcessState& process = host::detail::process;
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
  const std::vector<char*> envp = host::detail::childEnvironment(ownEntries);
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
  if (child > 0) process.child = child;
  if (child > 0 && process.heldBreak) kill(child, SIGINT);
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
  process.child = 0;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  if (got == static_cast<ssize_t>(sizeof execError)) return host::fromErrno(execError);
  process.lastExit = host::exitWord(status);
  process.childRan = true;
  return kOk;
}

uint16_t lastExitCode() { return host::detail::process.lastExit; }

}  // namespace dos
