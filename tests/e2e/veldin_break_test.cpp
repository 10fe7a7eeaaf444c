// VELDIN and a user's Ctrl-C on the terminal, and how the end of a child
// shows: a break while VELDIN itself runs ends it at once with 255 and no
// more output; a break while a child runs ends the child (the interpreter
// with all of its command file), and VELDIN reports how it ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const char kRunHeading[] = "shell to run batch command file - do NOT interrupt";
const char kRunDone[] = "batch command file complete";
const char kScanHeading[] = "searching for fragmented file names from CHKDSK";
const char kKeyPrompt[] = "                             press any key to continue";

class VeldinBreak : public ::testing::Test {
 protected:
  void writeScript(const std::string& name, const std::string& body) {
    e2e::writeFile(dir / name, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod((dir / name).c_str(), 0755), 0);
  }

  e2e::Environment withInterpreter(const std::string& name) const {
    return e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", e2e::dosPath(dir / name));
  }

  // The lines after the console line of the walk.
  static std::vector<std::string> afterWalk(const std::string& output) {
    std::vector<std::string> all = e2e::lines(output);
    size_t i = 0;
    while (i < all.size() && all[i].rfind("building CHKDSK command file:", 0) != 0) ++i;
    return i < all.size() ? std::vector<std::string>(all.begin() + i + 1, all.end())
                          : std::vector<std::string>{};
  }

  e2e::TempDir dir;
};

TEST_F(VeldinBreak, WhileVeldinWaitsForAKeyItEndsWith255AndNothingMore) {
  e2e::RunResult r =
      e2e::runOnTerminalWithBreak(e2e::program("veldin"), {"/hh"}, e2e::standardEnvironment(),
                                  dir.path(), kKeyPrompt);
  EXPECT_EQ(r.status, 255) << r.output;
  const std::string tail = std::string(kKeyPrompt) + "\n";
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << "nothing after the break";
}

TEST_F(VeldinBreak, DuringTheVerifyRunItEndsTheCheckerAlone) {
  e2e::TempDir bin;
  const std::string checker = bin / "chkdsk.com";
  e2e::writeFile(checker, "#!/bin/sh\nprintf 'checking\\r\\n'; exec sleep 30\n");
  ASSERT_EQ(chmod(checker.c_str(), 0755), 0);
  e2e::RunResult r = e2e::runOnTerminalWithBreak(
      e2e::program("veldin"), {},
      e2e::withVariable(e2e::standardEnvironment(), "PATH", bin.path() + ":/usr/bin:/bin"),
      dir.path(), "checking");
  EXPECT_EQ(e2e::lines(r.output),
            (std::vector<std::string>{" ", "shell to verify disk structure", "checking",
                                      "\a231 : verify CHKDSK terminated by 1 with errorlevel 0"}))
      << r.output;
  EXPECT_EQ(r.status, 231);
  EXPECT_TRUE(e2e::entries(dir.path()).empty()) << "the run's work files are gone";
}

TEST_F(VeldinBreak, DuringTheCommandFileRunItEndsTheInterpreterAlone) {
  writeScript("shell", "printf 'running\\r\\n'; exec sleep 30");
  e2e::RunResult r = e2e::runOnTerminalWithBreak(e2e::program("veldin"), {},
                                                 withInterpreter("shell"), dir.path(), "running");
  EXPECT_EQ(afterWalk(r.output),
            (std::vector<std::string>{" ", kRunHeading, "running", kRunDone,
                                      "\a243 : CHKDSK command terminated by 1 with errorlevel 0",
                                      " ", kScanHeading, "fragmentation file  count = 0",
                                      "fragmentation block count = 0"}))
      << r.output;
  EXPECT_EQ(r.status, 243);
  EXPECT_EQ(e2e::entries(dir.path()), std::vector<std::string>{"shell"})
      << "the work files are deleted";
}

// With the real interpreter: a break in the middle of the command file
// ends all of it at once, not just the directory being checked, and
// VELDIN reports the interpreter as broken off, with the totals of what
// the listing got before the break: with the interpreter reading ahead
// (on more than one core) and with that switched off.
TEST_F(VeldinBreak, DuringTheRealInterpretersRunItEndsTheWholeCommandFile) {
  // Enough directories that the interpreter, which checks one in some tens
  // of microseconds, is still far from the end when the break arrives on a
  // loaded machine.
  const int kDirectories = 20000;
  for (int i = 0; i < kDirectories; ++i) e2e::makeDir(dir / ("d" + std::to_string(i)));
  const std::string why = e2e::makeFragmented({dir / "a.dat", dir / "b.dat"});
  for (const bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "reading ahead" : "VELDIN_SEQUENTIAL");
    const e2e::Environment env = readAhead ? e2e::standardEnvironment()
                                           : e2e::withVariable(e2e::standardEnvironment(), "VELDIN_SEQUENTIAL", "1");
    e2e::RunResult r = e2e::runOnTerminalWithBreak(e2e::program("veldin"), {"/coKEPT.CHK"}, env, dir.path(), "#3  ");
    std::vector<std::string> after = afterWalk(r.output);
    int shown = 0;
    for (const std::string& line : after) shown += line.rfind("#", 0) == 0;
    EXPECT_GE(shown, 3) << r.output.substr(0, 2000);
    EXPECT_LT(shown, kDirectories / 2) << "the command file went on after the break";

    std::vector<std::string> listing = e2e::lines(e2e::readFile(dir / "KEPT.CHK"));
    std::vector<std::string> found;
    unsigned blocks = 0;
    int checked = 0;
    for (const std::string& line : listing) {
      checked += line.rfind("#", 0) == 0;
      if (line.size() < 2 || line[1] != ':') continue;
      // The run's own command file may be stored in pieces too; VELDIN leaves
      // it out of the report, so only the test's files are expected there.
      if (line.find("\\a.dat ") == std::string::npos && line.find("\\b.dat ") == std::string::npos) continue;
      found.push_back(line);
      blocks += std::stoul(line.substr(line.find("    Contains ") + 13));
    }
    EXPECT_LT(checked, kDirectories / 2);
    if (why.empty()) {
      EXPECT_EQ(found.size(), 2u) << "the root was checked before the break";
    }

    std::vector<std::string> tail{kRunDone, "\a243 : CHKDSK command terminated by 1 with errorlevel 0",
                                  " ", kScanHeading};
    tail.insert(tail.end(), found.begin(), found.end());
    tail.push_back("fragmentation file  count = " + std::to_string(found.size()));
    tail.push_back("fragmentation block count = " + std::to_string(blocks));
    ASSERT_GE(after.size(), tail.size()) << r.output.substr(r.output.size() - 2000);
    EXPECT_EQ(std::vector<std::string>(after.end() - tail.size(), after.end()), tail);
    EXPECT_EQ(r.status, 243);
    unlink((dir / "KEPT.CHK").c_str());
  }
}

// A break typed the moment a child's line appears belongs to that child's
// run, however early it comes: the program must not be ending its own
// handling or starting the child just then and drop it. Each moment is
// tried a few times; a dropped break lets the whole run go on.
class VeldinBreakAtTheLine : public VeldinBreak {
 protected:
  // Enough directories that the command file's run lasts about a second,
  // and the walk some tenths of one.
  static constexpr int kDirectories = 20000;
  static constexpr int kTries = 3;

  void SetUp() override {
    for (int i = 0; i < kDirectories; ++i) e2e::makeDir(dir / ("d" + std::to_string(i)));
  }

  e2e::RunResult breakAt(const std::string& marker) {
    return e2e::runOnTerminalWithBreak(e2e::program("veldin"), {}, e2e::standardEnvironment(), dir.path(), marker);
  }

  static int checkedDirectories(const std::vector<std::string>& lines) {
    int shown = 0;
    for (const std::string& line : lines) shown += line.rfind("#", 0) == 0;
    return shown;
  }
};

TEST_F(VeldinBreakAtTheLine, AtTheRunLineTheCommandFileIsBrokenOffAndTheListingRead) {
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE("try " + std::to_string(i + 1));
    const e2e::RunResult r = breakAt(std::string(kRunHeading) + "\n");
    const std::vector<std::string> after = afterWalk(r.output);
    const std::vector<std::string> tail{kRunDone, "\a243 : CHKDSK command terminated by 1 with errorlevel 0", " ",
                                        kScanHeading, "fragmentation file  count = 0",
                                        "fragmentation block count = 0"};
    ASSERT_GE(after.size(), tail.size()) << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
    EXPECT_EQ(std::vector<std::string>(after.end() - tail.size(), after.end()), tail);
    EXPECT_LT(checkedDirectories(after), kDirectories / 2) << "the command file went on after the break";
    EXPECT_EQ(r.status, 243);
    EXPECT_EQ(e2e::entries(dir.path()).size(), static_cast<size_t>(kDirectories)) << "the work files are deleted";
  }
}

// The verify run's checker takes some milliseconds only: on a loaded
// machine the break may reach the program after the checker has ended and
// the program has its own handling back, which rightly ends it with 255.
// Such a try tells nothing and is made again; a program that mishandled
// the break at the child's start would give 255 every time, or go on.
TEST_F(VeldinBreakAtTheLine, AtTheVerifyLineTheCheckerIsBrokenOffAndNothingFollows) {
  constexpr int kMostTries = 4 * kTries;
  int told = 0;
  for (int i = 0; i < kMostTries && told < kTries; ++i) {
    SCOPED_TRACE("try " + std::to_string(i + 1));
    const e2e::RunResult r = breakAt("shell to verify disk structure\n");
    if (r.status == 255) continue;
    ++told;
    const std::vector<std::string> shown = e2e::lines(r.output);
    ASSERT_GE(shown.size(), 3u) << r.output;
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              (std::vector<std::string>{" ", "shell to verify disk structure"}));
    EXPECT_EQ(shown.back(), "\a231 : verify CHKDSK terminated by 1 with errorlevel 0") << r.output;
    EXPECT_EQ(r.output.find("building CHKDSK command file:"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 231);
    EXPECT_EQ(e2e::entries(dir.path()).size(), static_cast<size_t>(kDirectories)) << "the work files are gone";
  }
  EXPECT_EQ(told, kTries) << "the break reached the program after the checker each time";
}

// Before the run's line the break is the program's own, even with the
// command file written up to its last line.
TEST_F(VeldinBreakAtTheLine, DuringTheWalkItEndsWith255AndNothingMore) {
  const std::string heading = "building CHKDSK command file:";
  const e2e::RunResult r = breakAt(heading);
  EXPECT_EQ(r.status, 255) << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
  EXPECT_EQ(r.output.find(kRunHeading), std::string::npos);
  EXPECT_EQ(r.output.find("   files="), std::string::npos) << "ended within the walk";
  EXPECT_EQ(e2e::entries(dir.path()).size(), static_cast<size_t>(kDirectories)) << "the work files are gone";
}

TEST_F(VeldinBreak, HowTheInterpreterEndedShowsInError243) {
  struct Case {
    const char* body;
    const char* error;   // the error line, "" for a clean end
    int status;
  };
  const Case cases[] = {
      {"exit 0", "", 0},
      {"exit 3", "\a243 : CHKDSK command terminated by 0 with errorlevel 3", 243},
      {"exit 255", "\a243 : CHKDSK command terminated by 0 with errorlevel 255", 243},
      {"kill -INT $$", "\a243 : CHKDSK command terminated by 1 with errorlevel 0", 243},
      {"kill -TERM $$", "\a243 : CHKDSK command terminated by 2 with errorlevel 0", 243},
  };
  for (const Case& c : cases) {
    writeScript("shell", c.body);
    e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), {}, withInterpreter("shell"),
                                          dir.path());
    std::vector<std::string> expected{" ", kRunHeading, kRunDone};
    if (*c.error) expected.push_back(c.error);
    expected.insert(expected.end(), {" ", kScanHeading, "fragmentation file  count = 0",
                                     "fragmentation block count = 0"});
    EXPECT_EQ(afterWalk(r.output), expected) << c.body << "\n" << r.output;
    EXPECT_EQ(r.status, c.status) << c.body;
  }
}

}  // namespace
