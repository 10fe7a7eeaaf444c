// VELDIN ended from outside and started with standard handles closed. A
// SIGTERM (kill, timeout), SIGHUP (a closed terminal), SIGQUIT (the quit
// key) or any other signal that would end it by default ends it as a break
// does, with 255 and no more output, after it has ended the child it
// started, which ends its own child in turn: nothing of the run outlives
// it, and a terminal it had made raw is put back. Closed standard handles
// are taken by the null device, never by a work file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "stoprun.h"

namespace {

const char kKeyPrompt[] = "                             press any key to continue";
const char kCheckerMarker[] = "checking";
const char kProgramMarker[] = "running";

// Where in a run the signal arrives.
enum class Moment { kVerifyRun, kCommandFileRun, kHelpPause };

struct StopCase {
  Moment moment;
  int signal;
};

std::string momentName(Moment moment) {
  switch (moment) {
    case Moment::kVerifyRun: return "DuringTheVerifyRun";
    case Moment::kCommandFileRun: return "DuringTheCommandFileRun";
    case Moment::kHelpPause: return "AtTheHelpPause";
  }
  return "";
}

// Every signal whose default would end VELDIN and leave its child running.
// SIGPIPE is not among them: VELDIN ignores it, and a reader that has gone
// fails its next write (veldin_output_test).
const int kStopSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

std::string signalName(int signal) {
  std::string name = sigabbrev_np(signal);
  for (size_t i = 1; i < name.size(); ++i) name[i] = static_cast<char>(std::tolower(name[i]));
  return "Sig" + name;
}

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << signalName(c.signal) << momentName(c.moment);
}

class VeldinStopped : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    e2e::makeDir(dir / "bin");
    e2e::makeDir(dir / "tree");
  }

  void writeScript(const std::string& path, const std::string& body) {
    e2e::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // The verify run finds the checker in bin, first on PATH.
  e2e::Environment environment() const {
    return e2e::withVariable(e2e::standardEnvironment(), "PATH", dir / "bin" + ":/usr/bin:/bin");
  }

  e2e::TempDir dir;
};

// The checker of the verify run, or the program that the real interpreter
// starts from the command file, shows its marker and then waits; a signal
// to VELDIN must end it.
TEST_P(VeldinStopped, EndsWith255AndLeavesNothingRunning) {
  const StopCase c = GetParam();
  e2e::Environment env = environment();
  std::vector<std::string> args;
  std::string marker;
  e2e::SendWhen when = e2e::SendWhen::kMarkerShown;
  switch (c.moment) {
    case Moment::kVerifyRun:
      writeScript(dir / "bin/chkdsk.com", "printf '" + std::string(kCheckerMarker) + "\\n'; exec sleep 30");
      marker = kCheckerMarker;
      break;
    case Moment::kCommandFileRun:
      // The interpreter is the real one, started under the name COMSPEC
      // gives, carrying out a batch file that starts a waiting program.
      writeScript(dir / "bin/chkdsk.com", "exit 0");
      writeScript(dir / "bin/waiter", "printf '" + std::string(kProgramMarker) + "\\n'; exec sleep 30");
      e2e::writeFile(dir / "job.bat", "@echo off\r\n" + e2e::dosPath(dir / "bin/waiter") + "\r\n");
      writeScript(dir / "bin/shell", "exec '" + e2e::program("cmdproc") + "' /c '" + e2e::dosPath(dir / "job.bat") + "'");
      env = e2e::withVariable(env, "COMSPEC", e2e::dosPath(dir / "bin/shell"));
      marker = kProgramMarker;
      break;
    case Moment::kHelpPause:
      args = {"/hh"};
      marker = kKeyPrompt;
      when = e2e::SendWhen::kKeyAwaited;
      break;
  }

  const e2e::StoppedRun r = e2e::runOnTerminalAndSignal(e2e::program("veldin"), args, env, dir / "tree",
                                                        marker, c.signal, when);
  ASSERT_TRUE(r.sent) << "the marker never showed:\n" << r.output;
  EXPECT_EQ(r.status, 255) << "ended by signal " << r.endingSignal << "\n" << r.output;
  const std::string tail = marker + "\n";
  ASSERT_GE(r.output.size(), tail.size()) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << "nothing after the signal:\n" << r.output;
  EXPECT_EQ(r.survivors, std::vector<std::string>{}) << "processes of the run outlived it";
  EXPECT_TRUE(r.terminalAfter.c_lflag & ECHO) << "echo is back";
  EXPECT_TRUE(r.terminalAfter.c_lflag & ICANON) << "canonical mode is back";
  EXPECT_EQ(r.terminalAfter.c_lflag, r.terminalBefore.c_lflag);
  EXPECT_TRUE(e2e::entries(dir / "tree").empty()) << "the run's work files are gone";
}

std::vector<StopCase> allStopCases() {
  std::vector<StopCase> cases;
  for (Moment moment : {Moment::kVerifyRun, Moment::kCommandFileRun, Moment::kHelpPause})
    for (int signal : kStopSignals) cases.push_back({moment, signal});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, VeldinStopped, ::testing::ValuesIn(allStopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return signalName(info.param.signal) + momentName(info.param.moment);
                         });

// Ctrl-Z and fg: while VELDIN is stopped the terminal is as the shell
// left it, and once it goes on the run carries on as if nothing happened,
// a key pause back in its key mode.
class VeldinSuspended : public ::testing::Test {
 protected:
  static bool sameModes(const termios& a, const termios& b) {
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
  }

  e2e::TempDir dir;
};

TEST_F(VeldinSuspended, AtTheHelpPauseTheTerminalIsTheShellsWhileStoppedAndTheKeyModeComesBack) {
  const e2e::SuspendedRun r = e2e::runAsJobAndSuspend(e2e::program("veldin"), {"/hh"}, e2e::standardEnvironment(),
                                                      dir.path(), kKeyPrompt, e2e::SendWhen::kKeyAwaited);
  ASSERT_TRUE(r.stopped) << r.output;
  EXPECT_FALSE(r.atCtrlZ.c_lflag & (ICANON | ECHO)) << "a key was awaited";
  EXPECT_TRUE(sameModes(r.whileStopped, r.terminalBefore)) << "echo and line editing while stopped";
  EXPECT_TRUE(r.keyModeBack) << "the key mode after fg";
  EXPECT_TRUE(sameModes(r.afterContinue, r.atCtrlZ));
  EXPECT_EQ(r.keysTyped, 3) << "three pauses, each ended by one key:\n" << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" usage : VELDIN"), std::string::npos) << "the help went on to its end:\n" << r.output;
  EXPECT_TRUE(sameModes(r.terminalAfter, r.terminalBefore));
}

TEST_F(VeldinSuspended, DuringTheWalkTheRunGoesOnToItsCount) {
  constexpr int kDirectories = 20000;
  for (int i = 0; i < kDirectories; ++i) e2e::makeDir(dir / ("d" + std::to_string(i)));
  const e2e::SuspendedRun r = e2e::runAsJobAndSuspend(e2e::program("veldin"), {"/ck-"}, e2e::standardEnvironment(),
                                                      dir.path(), "building CHKDSK command file:",
                                                      e2e::SendWhen::kMarkerShown);
  ASSERT_TRUE(r.stopped) << r.output.substr(0, 2000);
  EXPECT_TRUE(sameModes(r.atCtrlZ, r.terminalBefore));
  EXPECT_TRUE(sameModes(r.whileStopped, r.terminalBefore));
  EXPECT_TRUE(sameModes(r.afterContinue, r.terminalBefore));
  EXPECT_NE(r.output.find("  sub-dirs=" + std::to_string(kDirectories + 1) + "   files="), std::string::npos)
      << r.output.substr(r.output.size() > 500 ? r.output.size() - 500 : 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sameModes(r.terminalAfter, r.terminalBefore));
  EXPECT_EQ(e2e::entries(dir.path()).size(), static_cast<size_t>(kDirectories)) << "the work files are deleted";
}

class VeldinClosedHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::makeDir(dir / "bin");
    e2e::makeDir(dir / "tree");
  }

  e2e::Environment environment() const {
    return e2e::withVariable(e2e::standardEnvironment(), "PATH", dir / "bin" + ":/usr/bin:/bin");
  }

  e2e::TempDir dir;
};

// Without standard output VELDIN finds the null device there: the run goes
// on as with any redirected output, and nothing it writes lands in a work
// file that took the free handle.
TEST_F(VeldinClosedHandles, StandardOutputClosedIsTheNullDevice) {
  const std::vector<std::vector<int>> closedSets = {{1}, {0, 1, 2}};
  for (const std::vector<int>& closed : closedSets) {
    e2e::TempDir tree(dir.path());
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), {"/fokept.bat", "/cokept.chk"}, environment(),
                                           tree.path(), closed);
    SCOPED_TRACE(closed.size() == 1 ? "standard output closed" : "all three closed");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(e2e::entries(tree.path()), (std::vector<std::string>{"kept.bat", "kept.chk"}));
    const std::string commands = e2e::readFile(tree / "kept.bat");
    EXPECT_EQ(commands.rfind("echo off\r\n", 0), 0u) << commands;
    for (const char* name : {"kept.bat", "kept.chk"})
      EXPECT_EQ(e2e::readFile(tree / name).find("shell to "), std::string::npos) << name;
  }
}

// The verify run's checker shows where its standard input and error lead;
// it inherits them from VELDIN, so they show what VELDIN had.
TEST_F(VeldinClosedHandles, ClosedInputAndErrorAreTheNullDevice) {
  e2e::writeFile(dir / "bin/chkdsk.com",
                 "#!/bin/sh\nprintf 'in=%s err=%s\\r\\n' \"$(readlink /proc/self/fd/0)\" "
                 "\"$(readlink /proc/self/fd/2)\"\n");
  ASSERT_EQ(chmod((dir / "bin/chkdsk.com").c_str(), 0755), 0);
  struct Case {
    std::vector<int> closed;
    bool inputNull;
    bool errorNull;
  };
  const Case cases[] = {{{0}, true, false}, {{2}, false, true}, {{0, 2}, true, true}};
  for (const Case& c : cases) {
    const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), {"/ck-"}, environment(), dir / "tree", c.closed);
    std::string shown;
    for (const std::string& line : e2e::lines(r.output))
      if (line.rfind("in=", 0) == 0) shown = line;
    SCOPED_TRACE(shown);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(shown.find("in=/dev/null ") == 0, c.inputNull) << r.output;
    EXPECT_EQ(shown.size() >= 13 && shown.substr(shown.size() - 13) == "err=/dev/null", c.errorNull) << r.output;
    EXPECT_EQ(e2e::entries(dir / "tree"), std::vector<std::string>{}) << "the work files are deleted";
  }
}

}  // namespace
