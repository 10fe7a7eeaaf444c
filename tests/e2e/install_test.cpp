// The installed layout as a packager gets it from cmake --install: veldin in
// bin, the companions in libexec/veldin, the manual page in share/man/man1,
// and the installed VELDIN run from elsewhere to its totals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

// Below the build directory, whose file system keeps extent maps.
std::string buildTrees() {
  const std::string base = std::string(VELDIN_BUILD_DIR) + "/e2e-trees";
  mkdir(base.c_str(), 0755);
  return base;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const e2e::RunResult r =
        e2e::runPiped(VELDIN_CMAKE_COMMAND, {"--install", VELDIN_BUILD_DIR, "--prefix", prefix.path()},
                      e2e::standardEnvironment(), prefix.path());
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
  }

  e2e::TempDir prefix{buildTrees()};
};

TEST_F(Installed, EachFileStandsWhereAPackagerLooks) {
  EXPECT_EQ(e2e::entries(prefix / "bin"), std::vector<std::string>{"veldin"});
  EXPECT_TRUE(isExecutableFile(prefix / "bin/veldin"));
  EXPECT_EQ(e2e::entries(prefix / "libexec/veldin"), (std::vector<std::string>{"chkdsk.com", "cmdproc"}));
  EXPECT_TRUE(isExecutableFile(prefix / "libexec/veldin/cmdproc"));
  EXPECT_TRUE(isExecutableFile(prefix / "libexec/veldin/chkdsk.com"));
  EXPECT_EQ(e2e::entries(prefix / "share/man/man1"), std::vector<std::string>{"veldin.1"});
}

// No COMSPEC and a PATH of the host's own directories: the interpreter and
// the checker are the installed companions.
TEST_F(Installed, RunsFromAnotherDirectoryToItsTotals) {
  e2e::TempDir elsewhere(buildTrees());
  e2e::makeDir(elsewhere / "sub");
  e2e::writeFile(elsewhere / "sub/one.txt", "x");
  const e2e::Environment env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C", "LC_ALL=C", "HOME=/tmp"};

  const e2e::RunResult r = e2e::runOnTerminal(prefix / "bin/veldin", {}, env, elsewhere.path());
  const std::vector<std::string> all = e2e::lines(e2e::withoutBells(r.output));
  ASSERT_GE(all.size(), 2u) << r.output;
  EXPECT_NE(r.output.find("bytes total disk space"), std::string::npos) << "the verify run\n" << r.output;
  EXPECT_NE(r.output.find("#2  " + e2e::dosPath(elsewhere / "sub") + "\\"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("batch command file complete"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(" shell error"), std::string::npos) << r.output;
  EXPECT_EQ(all[all.size() - 2], "fragmentation file  count = 0") << r.output;
  EXPECT_EQ(all[all.size() - 1], "fragmentation block count = 0") << r.output;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::entries(elsewhere.path()), std::vector<std::string>{"sub"}) << "the work files are gone";
}

// man renders the installed page: its name line and every section heading.
TEST_F(Installed, ManualPageRenders) {
  if (access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "man is not installed (apt install man-db)";
  const e2e::Environment env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C", "LC_ALL=C", "HOME=/tmp",
                                "MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"};
  const e2e::RunResult r = e2e::runPiped("/usr/bin/man", {"-l", prefix / "share/man/man1/veldin.1"}, env, prefix.path());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  for (const char* text : {"veldin - list fragmented files", "SYNOPSIS", "DESCRIPTION", "SWITCHES", "EXIT STATUS",
                           "ENVIRONMENT", "EXAMPLES", "/rs+", "/hh", "DOSDRIVES", "COMSPEC"})
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
}

}  // namespace
