// Processes on the host: the command tail, running a child and its exit
// word, the break handling swapped around a child, and the environment in
// its DOS form.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

class HostProcess : public HostTree {
 protected:
  void script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    writeFile(name, "#!/bin/sh\n" + body + "\n", mode);
  }

  std::string env(const char* name, bool* found = nullptr) {
    char out[4096];
    const bool there = dos::getEnv(name, out, sizeof out);
    if (found != nullptr) *found = there;
    return out;
  }

  static void setInterrupt(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
};

// Sets the stack the process may grow to `bytes`, or to the most `saved`
// allows.
void limitStack(const struct rlimit& saved, rlim_t bytes) {
  struct rlimit limit = saved;
  limit.rlim_cur = saved.rlim_max == RLIM_INFINITY || bytes <= saved.rlim_max ? bytes : saved.rlim_max;
  EXPECT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
}

// The walk's depth follows the stack the process may grow: the usual 8 MB
// hold every chain of directories a 4096-byte path can name (2047 levels),
// a smaller stack holds fewer levels and one too small for the walk none.
TEST_F(HostProcess, WalkDepthFollowsTheStackTheProcessMayGrow) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  auto depthWith = [&](rlim_t bytes) {
    limitStack(saved, bytes);
    return dos::walkDepthLimit();
  };
  const uint16_t usual = depthWith(8u << 20);
  const uint16_t small = depthWith(1u << 20);
  const uint16_t tiny = depthWith(128u << 10);
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &saved), 0);

  EXPECT_GE(usual, 2047);
  EXPECT_LT(small, usual);
  EXPECT_GT(small, 0);
  EXPECT_EQ(tiny, 0) << "the search root alone, then 202";
  EXPECT_LE(usual, (8u << 20) / 1024) << "at least 1 KB of stack for every level";
}

// A run's own needs, the walk's levels left out, take some hundreds of KB
// with the host's large texts: a smaller stack holds no run at all.
TEST_F(HostProcess, AStackBelowTheRunsOwnNeedsHoldsNoRun) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  auto holdsWith = [&](rlim_t bytes) {
    limitStack(saved, bytes);
    return std::make_pair(host::stackHoldsRun(), dos::walkDepthLimit());
  };
  const auto tiny = holdsWith(64u << 10);
  const auto small = holdsWith(128u << 10);
  const auto reserve = holdsWith(512u << 10);
  const auto usual = holdsWith(8u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &saved), 0);

  EXPECT_FALSE(tiny.first);
  EXPECT_FALSE(small.first);
  EXPECT_TRUE(reserve.first) << "the search root alone";
  EXPECT_EQ(reserve.second, 0);
  EXPECT_TRUE(usual.first);
  EXPECT_GT(usual.second, 0);
}

TEST_F(HostProcess, CommandLineIsTheArgumentsJoinedByBlanks) {
  start({"C:\\work", "/ls2", "*.txt"});
  char out[64];
  EXPECT_EQ(dos::commandLine(out, sizeof out), 18u);
  EXPECT_STREQ(out, "C:\\work /ls2 *.txt");
  char small[6];
  EXPECT_EQ(dos::commandLine(small, sizeof small), 5u);
  EXPECT_STREQ(small, "C:\\wo");
  start();
  EXPECT_EQ(dos::commandLine(out, sizeof out), 0u);
}

TEST_F(HostProcess, ExitWords) {
  script("exit0", "exit 0");
  script("exit3", "exit 3");
  script("big", "exit 255");
  script("interrupted", "kill -INT $$; sleep 5");
  script("terminated", "kill -TERM $$; sleep 5");
  setInterrupt(SIG_DFL);
  start();
  struct Case {
    const char* program;
    uint16_t exitWord;
  };
  const Case cases[] = {
      {"exit0", 0x0000}, {"exit3", 0x0003}, {"big", 0x00FF}, {"interrupted", 0x0100}, {"terminated", 0x0200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::execute((dos() + "\\" + c.program).c_str(), ""), dos::kOk) << c.program;
    EXPECT_EQ(dos::lastExitCode(), c.exitWord) << c.program;
  }
}

TEST_F(HostProcess, TheTailIsSplitAtBlanksIntoArguments) {
  script("args", "printf '%s|' \"$#\" \"$@\" > args.out");
  start();
  EXPECT_EQ(dos::execute(dos("args").c_str(), " /c  C:\\WORK\\X.BAT"), dos::kOk);
  EXPECT_EQ(readFile("args.out"), "2|/c|C:\\WORK\\X.BAT|");
  EXPECT_EQ(dos::execute(dos("args").c_str(), ""), dos::kOk);
  EXPECT_EQ(readFile("args.out"), "0|");
}

TEST_F(HostProcess, TheTailIsCutAtItsLimit) {
  script("args", "printf '%s' \"$*\" > args.out");
  start();
  const std::string tail(dos::tailLimit() + 45u, 'x');
  EXPECT_EQ(dos::execute(dos("args").c_str(), tail.c_str()), dos::kOk);
  EXPECT_EQ(readFile("args.out"), std::string(dos::tailLimit(), 'x'));
}

TEST_F(HostProcess, AChildInheritsOnlyTheStandardHandles) {
  writeFile("open.txt", "x");
  script("handles", "[ -e /proc/$$/fd/$1 ] && exit 1; [ -e /proc/$$/fd/1 ] || exit 2; exit 0");
  start();
  dos::Handle read = -1;
  dos::Handle written = -1;
  ASSERT_EQ(dos::openRead("open.txt", &read), dos::kOk);
  ASSERT_EQ(dos::createFile("new.txt", &written), dos::kOk);
  for (dos::Handle handle : {read, written}) {
    EXPECT_EQ(dos::execute(dos("handles").c_str(), std::to_string(handle).c_str()), dos::kOk);
    EXPECT_EQ(dos::lastExitCode(), 0) << "handle " << handle;
  }
  dos::closeHandle(read);
  dos::closeHandle(written);
}

TEST_F(HostProcess, ChildStartsInTheCurrentDirectory) {
  makeDir("sub");
  script("where", "pwd > \"$1\"");
  start();
  const std::string program = dos("where");
  const std::string out = host("sub/where.out");
  EXPECT_EQ(dos::changeDir("sub"), dos::kOk);
  EXPECT_EQ(dos::execute(program.c_str(), out.c_str()), dos::kOk);
  EXPECT_EQ(readFile("sub/where.out"), host("sub") + "\n");
}

TEST_F(HostProcess, StartErrors) {
  makeDir("dir");
  script("plain", "exit 0", 0644);
  script("dir/prog", "exit 0");
  // A link is never followed to a program, as the last element or on the
  // way: what runs is the file that the name itself meant.
  ASSERT_EQ(symlink("dir/prog", host("link").c_str()), 0);
  ASSERT_EQ(symlink("dir", host("linkdir").c_str()), 0);
  start();
  struct Case {
    const char* program;
    dos::DosError error;
  };
  const Case cases[] = {
      {"", dos::kFileNotFound},        {"missing", dos::kFileNotFound}, {"nodir\\prog", dos::kPathNotFound},
      {"dir", dos::kAccessDenied},     {"plain", dos::kAccessDenied},   {"link", dos::kAccessDenied},
      {"linkdir\\prog", dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    const std::string program = c.program[0] == '\0' ? "" : dos(c.program);
    EXPECT_EQ(dos::execute(program.c_str(), ""), c.error) << c.program;
  }
}

// Only a name from a root is started: a relative one would be found from
// the current directory, usually the tree being examined, so a relative
// COMSPEC could run a program that the tree holds.
TEST_F(HostProcess, OnlyANameFromARootIsStarted) {
  makeDir("sub");
  script("COMMAND.COM", "echo ran > ran.out");
  script("sub/prog", "echo ran > ran.out");
  start();
  for (const char* program : {"COMMAND.COM", ".\\COMMAND.COM", "sub\\prog", "C:COMMAND.COM", "sub\\..\\COMMAND.COM"})
    EXPECT_EQ(dos::execute(program, ""), dos::kFileNotFound) << program;
  EXPECT_FALSE(exists("ran.out"));
  EXPECT_EQ(dos::execute(dos("COMMAND.COM").c_str(), ""), dos::kOk);
  EXPECT_TRUE(exists("ran.out"));
}

// While the program runs, a break ends it at once with 255 and no output.
TEST_F(HostProcess, BreakEndsTheProgramWith255) {
  start();
  EXPECT_EXIT(
      {
        dos::installBreakHandler();
        raise(SIGINT);
        fprintf(stderr, "still running");
        exit(1);
      },
      ::testing::ExitedWithCode(255), "^$");
}

// Around a child the program ignores breaks, and the child gets the
// handling in force when the program started.
TEST_F(HostProcess, SwappedAroundAChild) {
  script("interrupted", "kill -INT $$; exit 7");
  setInterrupt(SIG_DFL);
  start();
  EXPECT_EXIT(
      {
        dos::installBreakHandler();
        dos::swapVectors();
        raise(SIGINT);   // ignored while swapped
        if (dos::execute(dos("interrupted").c_str(), "") != dos::kOk) exit(1);
        if (dos::lastExitCode() != 0x0100) exit(2);
        dos::swapVectors();
        raise(SIGINT);
        exit(3);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(HostProcess, AChildInheritsABreakIgnoredAtStart) {
  script("interrupted", "kill -INT $$; exit 7");
  setInterrupt(SIG_IGN);
  start();
  dos::installBreakHandler();
  dos::swapVectors();
  EXPECT_EQ(dos::execute(dos("interrupted").c_str(), ""), dos::kOk);
  dos::swapVectors();
  EXPECT_EQ(dos::lastExitCode(), 7);
}

// Only absolute entries are kept: an empty entry, "." or a relative one
// would name a place by the current directory, usually the tree examined.
TEST_F(HostProcess, PathInTheDosFormHoldsTheAbsoluteEntriesAndTheCompanionsLast) {
  makeDir("data");
  const std::string drives = "D=" + host("data");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  const std::string companions = host::toDos(host::companionDir());
  struct Case {
    std::string hostPath;
    std::string dosPath;
  };
  const Case cases[] = {
      {"/usr/bin:" + host("data") + "/bin:/bin", "C:\\usr\\bin;D:\\bin;C:\\bin;"},
      {":/usr/bin::.:bin:./bin:../up:/bin:", "C:\\usr\\bin;C:\\bin;"},
      {"", ""},
      {".", ""},
  };
  for (const Case& c : cases) {
    setenv("PATH", c.hostPath.c_str(), 1);
    start();
    EXPECT_EQ(env("PATH"), c.dosPath + companions) << "[" << c.hostPath << "]";
    EXPECT_EQ(host::dosSearchPath(), c.dosPath + companions) << "[" << c.hostPath << "]";
  }
  unsetenv("PATH");
  start();
  bool found = false;
  EXPECT_EQ(env("PATH", &found), companions);
  EXPECT_TRUE(found);
}

// VELDIN reads PATH into 255 characters. A long host PATH gives up its
// last entries whole, so that the program's own directory, where the
// companion checker lies, is still the last entry and no entry is cut.
TEST_F(HostProcess, LongPathKeepsTheProgramsDirectoryLast) {
  std::string hostPath;
  std::string dosEntries;
  for (int i = 10; i < 40; ++i) {
    const std::string entry = "/opt/tool-" + std::to_string(i) + "/bin";
    hostPath += entry + ":";
    dosEntries += "C:\\opt\\tool-" + std::to_string(i) + "\\bin;";
  }
  hostPath += "/bin";
  setenv("PATH", hostPath.c_str(), 1);
  start();
  const std::string programDir = host::toDos(host::programDir());
  ASSERT_LT(programDir.size(), 200u) << "the build directory's path is too long for this test";

  char out[256];
  EXPECT_TRUE(dos::getEnv("PATH", out, sizeof out));
  const std::string value = out;
  ASSERT_GE(value.size(), programDir.size() + 1);
  EXPECT_EQ(value.substr(value.size() - programDir.size() - 1), ";" + programDir) << value;
  const std::string kept = value.substr(0, value.size() - programDir.size());
  EXPECT_EQ(dosEntries.compare(0, kept.size(), kept), 0) << "whole entries, in order: " << value;
  EXPECT_GT(kept.size() + programDir.size(), 255u - 24) << "as many entries as fit: " << value;

  EXPECT_EQ(env("PATH"), dosEntries + "C:\\bin;" + programDir) << "with room, every entry";
  EXPECT_EQ(host::dosSearchPath(), dosEntries + "C:\\bin;" + programDir)
      << "the whole value needs no room";
}

TEST_F(HostProcess, ComspecIsTheHostsOrTheCompanionBesideTheProgram) {
  start();
  unsetenv("COMSPEC");
  bool found = false;
  EXPECT_EQ(env("COMSPEC", &found), host::toDos(host::programDir()) + "\\cmdproc");
  EXPECT_TRUE(found);
  setenv("COMSPEC", "", 1);
  EXPECT_EQ(env("COMSPEC", &found), "");
  EXPECT_TRUE(found) << "an empty value stays empty";
  setenv("COMSPEC", "C:\\tools\\cmdproc", 1);
  EXPECT_EQ(env("COMSPEC"), "C:\\tools\\cmdproc");
}

TEST_F(HostProcess, OtherVariablesAsStored) {
  start();
  setenv("VELDIN_TEST_X", "a=b", 1);
  bool found = false;
  EXPECT_EQ(env("VELDIN_TEST_X", &found), "a=b");
  EXPECT_TRUE(found);
  EXPECT_EQ(env("VELDIN_TEST_", &found), "") << "the whole name must match";
  EXPECT_FALSE(found);
  unsetenv("VELDIN_TEST_X");
}

}  // namespace
