// --quiet and -q: a run that shows the answer alone (the fragmented-file
// lines, the error lines of VELDIN and of its children, the two totals)
// and leaves every file and its status as a run without it does.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

const char kScanHeading[] = "searching for fragmented file names from CHKDSK";

// The lines of a run's answer, in order: the fragmented-file lines after
// the scan's heading, every error line (a number and " : ", the bell
// before it on a terminal), the checker's complaints and the totals.
std::vector<std::string> answerOf(const std::string& output) {
  static const std::regex errorLine("^\a?[0-9]{3} : .*");
  std::vector<std::string> answer;
  bool scanned = false;
  for (const std::string& line : e2e::lines(output)) {
    scanned = scanned || line == kScanHeading;
    if ((scanned && e2e::isFileLine(line)) || std::regex_match(line, errorLine) ||
        line.rfind("chkdsk: ", 0) == 0 || line.rfind("fragmentation ", 0) == 0)
      answer.push_back(line);
  }
  return answer;
}

// A kept file with the work files' own names and the disk's figures, which
// differ from run to run, masked.
std::string masked(const std::string& text) {
  static const std::regex workFile("[A-Z0-9]{8}\\.(bat|chk)");
  return std::regex_replace(e2e::withoutVolumeFigures(text), workFile, "WORKFILE");
}

class VeldinQuiet : public ::testing::Test {
 protected:
  // Two fragmented files, a file the checker cannot open and a directory
  // the walk cannot read, so that the run reports errors of both.
  void SetUp() override {
    e2e::makeDir(tree);
    e2e::makeDir(tree + "/sub");
    e2e::makeDir(tree + "/closed");
    e2e::writeFile(tree + "/locked.dat", "not readable\n");
    if (std::string why = e2e::makeFragmented({tree + "/a.dat", tree + "/sub/b.dat"}); !why.empty())
      GTEST_SKIP() << why;
    if (std::string why = e2e::whyNotUnprivileged(base.path()); !why.empty()) GTEST_SKIP() << why;
    chmod((tree + "/closed").c_str(), 0000);
    chmod((tree + "/locked.dat").c_str(), 0000);
  }

  void TearDown() override { chmod((tree + "/closed").c_str(), 0755); }

  e2e::RunResult veldin(const std::vector<std::string>& args) {
    const e2e::Command command = e2e::unprivileged(e2e::program("veldin"), args);
    return e2e::runOnTerminal(command.program, command.args, e2e::standardEnvironment(), tree);
  }

  e2e::TempDir base{e2e::extentMapBase()};
  const std::string tree = base / "tree";
};

TEST_F(VeldinQuiet, ShowsTheAnswerAloneAndLeavesTheSameFiles) {
  struct Case {
    const char* option;
    std::vector<std::string> args;
    std::vector<std::string> kept;   // files of the run, in the tree
  };
  const std::string hostList = base / "found.lst";
  const Case cases[] = {
      {"--quiet", {"/foKEEP.BAT", "/coKEEP.CHK"}, {"KEEP.BAT", "KEEP.CHK"}},
      {"-q", {"/foKEEP.BAT", "/coKEEP.CHK", "/lslist.txt", "--host-list=" + hostList},
       {"KEEP.BAT", "KEEP.CHK", "list.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const e2e::RunResult normal = veldin(c.args);
    std::vector<std::string> normalFiles;
    for (const std::string& name : c.kept) {
      normalFiles.push_back(e2e::readFile(tree + "/" + name));
      unlink((tree + "/" + name).c_str());
    }
    const std::string normalHostList = c.args.size() > 3 ? e2e::readFile(hostList) : "";
    unlink(hostList.c_str());

    std::vector<std::string> quietArgs{c.option};
    quietArgs.insert(quietArgs.end(), c.args.begin(), c.args.end());
    const e2e::RunResult quiet = veldin(quietArgs);

    const std::vector<std::string> answer = answerOf(normal.output);
    EXPECT_EQ(e2e::lines(quiet.output), answer) << quiet.output << "\n---\n" << normal.output;
    EXPECT_GE(answer.size(), 5u) << "errors of VELDIN and of the checker, the totals:\n" << normal.output;
    EXPECT_EQ(quiet.status, normal.status);
    EXPECT_EQ(quiet.status, 243) << normal.output;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      const std::string kept = e2e::readFile(tree + "/" + c.kept[i]);
      EXPECT_EQ(masked(kept), masked(normalFiles[i])) << c.kept[i];
      unlink((tree + "/" + c.kept[i]).c_str());
    }
    if (c.args.size() > 3) {
      EXPECT_EQ(e2e::readFile(hostList), normalHostList);
      EXPECT_NE(normalHostList, "");
      unlink(hostList.c_str());
    }
  }
}

}  // namespace
