// Runs ended from outside, and the processes and terminal they leave; runs
// whose reader goes away.
#include "stoprun.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int kRunSeconds = 60;
constexpr int kPollMs = 10;
constexpr int kLastOutputMs = 100;

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// What a shell leaves a terminal in, except that output is not processed.
termios shellTerminal() {
  termios t;
  std::memset(&t, 0, sizeof t);
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = 0;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1C;
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VSUSP] = 0x1A;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

// In the session leader: starts the program, reports its pid and then its
// wait status up `report`, and stays until the test closes `release`. As a
// job, the program gets a process group of its own, which it makes the
// terminal's foreground group.
[[noreturn]] void standInShell(const std::string& prog, const std::vector<std::string>& args,
                               const Environment& env, const std::string& cwd, int report,
                               int release, bool asJob = false) {
  const pid_t run = fork();
  if (run < 0) _exit(125);
  if (run == 0) {
    if (asJob) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);   // a process group not yet in the foreground asks for it
      if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) _exit(125);
    }
    execChild(prog, args, env, cwd);
  }
  if (asJob) setpgid(run, run);
  ssize_t ignored = write(report, &run, sizeof run);
  int status = 0;
  while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
  }
  ignored = write(report, &status, sizeof status);
  (void)ignored;
  char byte;
  while (read(release, &byte, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

bool readWhole(int fd, void* out, size_t size) {
  ssize_t got;
  do got = read(fd, out, size);
  while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(size);
}

void readAvailable(int master, std::string* output, int waitMs) {
  pollfd wait{master, POLLIN, 0};
  while (poll(&wait, 1, waitMs) > 0) {
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    output->append(buffer, static_cast<size_t>(got));
  }
}

// The state letter of a process ('T' stopped), or 0 when it is gone.
char processState(pid_t pid) {
  try {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
  } catch (const std::runtime_error&) {
    return 0;
  }
}

bool awaitsKey(int master) {
  termios now;
  return tcgetattr(master, &now) == 0 && !(now.c_lflag & ICANON);
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Processes of the session, its leader left out, that have not ended.
std::vector<std::string> livingMembers(pid_t session) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  check(proc != nullptr, "opendir /proc");
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || pid == session) continue;
    const std::string stat = [&] {
      try {
        return readFile(std::string("/proc/") + e->d_name + "/stat");
      } catch (const std::runtime_error&) {
        return std::string();   // it ended while the table was read
      }
    }();
    // "pid (name) state ppid pgrp session ..."; the name may hold anything.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0, sid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &ppid, &pgrp, &sid) != 4) continue;
    if (sid == session && state != 'Z') found.push_back(stat.substr(0, close + 1));
  }
  closedir(proc);
  return found;
}

}  // namespace

// A run under a stand-in shell on a terminal of its own, as the test
// holds it.
struct TerminalRun {
  pid_t leader = -1;   // the stand-in shell
  pid_t run = -1;      // the program
  int master = -1;     // the terminal's other end
  int report = -1;     // the shell reports the program's pid and wait status here
  int release = -1;    // closed to let the shell go
};

TerminalRun startOnTerminal(const std::string& prog, const std::vector<std::string>& args,
                            const Environment& env, const std::string& cwd, const termios& settings,
                            bool asJob) {
  int report[2], release[2];
  check(pipe2(report, O_CLOEXEC) == 0 && pipe2(release, O_CLOEXEC) == 0, "pipe");
  TerminalRun terminal;
  termios given = settings;
  winsize size{24, 80, 0, 0};
  terminal.leader = forkpty(&terminal.master, nullptr, &given, &size);
  check(terminal.leader >= 0, "forkpty");
  if (terminal.leader == 0) {
    close(report[0]);
    close(release[1]);
    standInShell(prog, args, env, cwd, report[1], release[0], asJob);
  }
  close(report[1]);
  close(release[0]);
  terminal.report = report[0];
  terminal.release = release[1];
  check(readWhole(terminal.report, &terminal.run, sizeof terminal.run), "the program's pid");
  return terminal;
}

// Takes the last output and the terminal's settings, ends whatever of the
// run is still there and lets the shell go.
void finishOnTerminal(TerminalRun& terminal, std::string* output, termios* after,
                      std::vector<std::string>* survivors) {
  readAvailable(terminal.master, output, kLastOutputMs);
  tcgetattr(terminal.master, after);
  const std::vector<std::string> living = livingMembers(terminal.leader);
  for (const std::string& survivor : living) kill(std::atoi(survivor.c_str()), SIGKILL);
  if (survivors != nullptr) *survivors = living;
  close(terminal.release);
  close(terminal.report);
  int leaderStatus = 0;
  while (waitpid(terminal.leader, &leaderStatus, 0) < 0 && errno == EINTR) {
  }
  close(terminal.master);
}

StoppedRun runOnTerminalAndSignal(const std::string& prog, const std::vector<std::string>& args,
                                  const Environment& env, const std::string& cwd,
                                  const std::string& marker, int signal, SendWhen when) {
  StoppedRun result;
  result.terminalBefore = shellTerminal();
  TerminalRun terminal = startOnTerminal(prog, args, env, cwd, result.terminalBefore, false);
  const int master = terminal.master;
  const pid_t run = terminal.run;
  const double deadline = now() + kRunSeconds;
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (now() > deadline) {
      kill(run, SIGKILL);
      ended = readWhole(terminal.report, &status, sizeof status);
      break;
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {terminal.report, POLLIN, 0}};
    if (poll(fds, 2, kPollMs) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) readAvailable(master, &result.output, 0);
    if (fds[1].revents) {
      ended = readWhole(terminal.report, &status, sizeof status);
      break;
    }
    if (result.sent || result.output.find(marker) == std::string::npos) continue;
    if (when == SendWhen::kKeyAwaited) {
      termios now;
      if (tcgetattr(master, &now) != 0 || (now.c_lflag & ICANON)) continue;
    }
    result.sent = kill(run, signal) == 0;
  }
  finishOnTerminal(terminal, &result.output, &result.terminalAfter, &result.survivors);
  if (ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (ended && WIFSIGNALED(status)) result.endingSignal = WTERMSIG(status);
  return result;
}

SuspendedRun runAsJobAndSuspend(const std::string& prog, const std::vector<std::string>& args,
                                const Environment& env, const std::string& cwd,
                                const std::string& marker, SendWhen when) {
  // The prompt of a key pause; each one shown gets one key.
  const std::string keyPrompt = "press any key to continue";
  constexpr int kModeWaitSeconds = 5;
  SuspendedRun result;
  result.terminalBefore = shellTerminal();
  TerminalRun terminal = startOnTerminal(prog, args, env, cwd, result.terminalBefore, true);
  const int master = terminal.master;
  const pid_t run = terminal.run;
  enum class Phase { kToCtrlZ, kToStop, kToGoingOn, kKeys } phase = Phase::kToCtrlZ;
  const double deadline = now() + kRunSeconds;
  double phaseStart = now();
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (now() > deadline) {
      kill(-run, SIGKILL);
      ended = readWhole(terminal.report, &status, sizeof status);
      break;
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {terminal.report, POLLIN, 0}};
    if (poll(fds, 2, kPollMs) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) readAvailable(master, &result.output, 0);
    if (fds[1].revents) {
      ended = readWhole(terminal.report, &status, sizeof status);
      break;
    }
    switch (phase) {
      case Phase::kToCtrlZ:
        if (result.output.find(marker) == std::string::npos) break;
        if (when == SendWhen::kKeyAwaited && !awaitsKey(master)) break;
        tcgetattr(master, &result.atCtrlZ);
        check(write(master, "\x1A", 1) == 1, "write Ctrl-Z");
        phase = Phase::kToStop;
        phaseStart = now();
        break;
      case Phase::kToStop:
        if (processState(run) != 'T') break;
        result.stopped = true;
        tcgetattr(master, &result.whileStopped);
        tcsetattr(master, TCSANOW, &result.terminalBefore);
        kill(-run, SIGCONT);
        phase = Phase::kToGoingOn;
        phaseStart = now();
        break;
      case Phase::kToGoingOn: {
        if (processState(run) == 'T') break;
        const bool waitForKeyMode = when == SendWhen::kKeyAwaited;
        result.keyModeBack = waitForKeyMode && awaitsKey(master);
        if (waitForKeyMode && !result.keyModeBack && now() - phaseStart < kModeWaitSeconds) break;
        tcgetattr(master, &result.afterContinue);
        phase = Phase::kKeys;
        phaseStart = now();
        break;
      }
      case Phase::kKeys:
        // A key goes to each prompt shown, once it is awaited (or, where
        // the key mode never came back, as a line).
        if (occurrences(result.output, keyPrompt) <= static_cast<size_t>(result.keysTyped)) break;
        if (!awaitsKey(master) && now() - phaseStart < kModeWaitSeconds) break;
        check(write(master, "\r", 1) == 1, "write a key");
        ++result.keysTyped;
        phaseStart = now();
        break;
    }
  }
  finishOnTerminal(terminal, &result.output, &result.terminalAfter, nullptr);
  if (ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

StoppedRun runIntoClosingReader(const std::string& prog, const std::vector<std::string>& args,
                                const Environment& env, const std::string& cwd, const std::string& marker) {
  int report[2], release[2], out[2];
  check(pipe2(report, O_CLOEXEC) == 0 && pipe2(release, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0, "pipe");
  const pid_t leader = fork();
  check(leader >= 0, "fork");
  if (leader == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (setsid() < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0) _exit(125);
    close(out[0]);   // the test holds the only reader
    close(out[1]);
    close(report[0]);
    close(release[1]);
    standInShell(prog, args, env, cwd, report[1], release[0]);
  }
  close(out[1]);
  close(report[1]);
  close(release[0]);

  StoppedRun result;
  pid_t run = -1;
  check(readWhole(report[0], &run, sizeof run), "the program's pid");
  const double deadline = now() + kRunSeconds;
  // One byte at a time, so that not a byte past the marker is taken.
  while (!result.sent && now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    if (poll(&wait, 1, kPollMs) <= 0) continue;
    char byte;
    const ssize_t got = read(out[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output += byte;
    result.sent = result.output.size() >= marker.size() &&
                  result.output.compare(result.output.size() - marker.size(), marker.size(), marker) == 0;
  }
  close(out[0]);

  int status = 0;
  pollfd ended{report[0], POLLIN, 0};
  while (poll(&ended, 1, kPollMs) == 0 && now() < deadline) {
  }
  if (!(ended.revents & POLLIN)) kill(run, SIGKILL);
  const bool reported = readWhole(report[0], &status, sizeof status);
  result.survivors = livingMembers(leader);

  for (const std::string& survivor : result.survivors) kill(std::atoi(survivor.c_str()), SIGKILL);
  close(release[1]);
  close(report[0]);
  int leaderStatus = 0;
  while (waitpid(leader, &leaderStatus, 0) < 0 && errno == EINTR) {
  }
  if (reported && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (reported && WIFSIGNALED(status)) result.endingSignal = WTERMSIG(status);
  return result;
}

}  // namespace e2e
