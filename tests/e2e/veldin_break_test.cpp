// VELDIN and a user's Ctrl-C on the terminal, and how the end of a child
// shows: a break while VELDIN itself runs ends it at once with 255 and no
// more output; a break while a child runs ends only the child, and VELDIN
// reports how it ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  const std::string tail = std::string(kKeyPrompt) + "\r\n";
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
  EXPECT_EQ(e2e::entries(dir.path()).size(), 2u) << "both work files";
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
