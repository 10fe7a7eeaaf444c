// A tree that changes while the interpreter carries out a command file: a
// kept command file with a line of the test's own between its directories.
// Each directory is reported as it is when its line runs, never as it was
// when an earlier line looked at it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

using e2e::lines;

// The part of a listing between the progress line "#N  ..." and the next
// one: what the checker wrote for that line's directory.
std::vector<std::string> reportOf(const std::string& listing, int number) {
  std::vector<std::string> out;
  bool inside = false;
  const std::string mark = "#" + std::to_string(number) + "  ";
  for (const std::string& line : lines(listing)) {
    if (!line.empty() && line[0] == '#') {
      inside = line.compare(0, mark.size(), mark) == 0;
      continue;
    }
    if (inside && !line.empty()) out.push_back(line);
  }
  return out;
}

bool has(const std::vector<std::string>& report, const std::string& line) {
  return std::find(report.begin(), report.end(), line) != report.end();
}

std::vector<std::string> fileLines(const std::vector<std::string>& report) {
  std::vector<std::string> out;
  for (const std::string& line : report)
    if (line.size() >= 2 && line[1] == ':') out.push_back(line);
  return out;
}

// A kept command file of the usual shape, written by the test: the
// initialize line, then a progress line and a check for each directory
// named, with the test's own lines between them.
class CommandFile {
 public:
  CommandFile(const std::string& listing, const std::string& root)
      : listing_(listing), root_(root), lines_{"echo off", "echo initialize " + listing + " > " + listing} {}

  // The next directory's two lines; its number is one more than the last.
  void check(const std::string& sub) {
    const std::string path = root_ + "\\" + sub + "\\";
    ++number_;
    lines_.push_back("echo #" + std::to_string(number_) + "  " + path + " >> " + listing_);
    lines_.push_back("chkdsk " + path + "*.* >> " + listing_);
  }
  void add(const std::string& line) { lines_.push_back(line); }

  // Written to `hostPath` and carried out by the interpreter from `cwd`,
  // with the test's programs in `binDir` first on PATH.
  e2e::RunResult run(const std::string& hostPath, const std::string& binDir, const std::string& cwd) const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    e2e::writeFile(hostPath, text);
    return e2e::runPiped(e2e::program("cmdproc"), {"/c", e2e::dosPath(hostPath)},
                         e2e::withVariable(e2e::standardEnvironment(), "PATH", binDir + ":/usr/bin:/bin"), cwd);
  }

 private:
  std::string listing_;
  std::string root_;
  std::vector<std::string> lines_;
  int number_ = 0;
};

TEST(ChangingTree, EachDirectoryIsReportedAsItIsWhenItsLineRuns) {
  e2e::TempDir dir(e2e::extentMapBase());
  e2e::TempDir bin;
  const std::string tree = dir / "tree";
  e2e::makeDir(tree);
  for (const char* sub : {"moved", "kept", "linked", "elsewhere", "staging"}) e2e::makeDir(tree + "/" + sub);
  e2e::writeFile(tree + "/kept/small.dat", "one block\n");
  e2e::writeFile(tree + "/linked/small.dat", "one block\n");
  // Outside the checked directories: a fragmented file to put in place of
  // kept/small.dat, another behind the link that replaces "linked".
  if (std::string why = e2e::makeFragmented({tree + "/moved/frag.dat", tree + "/staging/swap.dat",
                                             tree + "/elsewhere/outside.dat"});
      !why.empty())
    GTEST_SKIP() << why;
  const std::string movedFrag = tree + "/moved/frag.dat";
  const unsigned movedPieces = e2e::extentPieces(movedFrag, nullptr).value_or(0);
  const unsigned swapPieces = e2e::extentPieces(tree + "/staging/swap.dat", nullptr).value_or(0);

  // The test's own line: a program along PATH that changes the tree.
  const std::string change = bin / "change";
  e2e::writeFile(change, "#!/bin/sh\nset -e\ncd '" + tree + "'\n" +
                             "mv moved renamed\n"
                             "mv staging/swap.dat kept/small.dat\n"
                             "mv linked linked.old && ln -s elsewhere linked\n");
  ASSERT_EQ(chmod(change.c_str(), 0755), 0);

  const std::string root = e2e::dosPath(tree);
  CommandFile batch(e2e::dosPath(dir / "LST.CHK"), root);
  batch.check("moved");     // 1
  batch.check("kept");      // 2
  batch.check("linked");    // 3
  batch.add("change");
  batch.check("moved");     // 4: gone
  batch.check("renamed");   // 5: the same directory under its new name
  batch.check("kept");      // 6: its file replaced by a fragmented one
  batch.check("linked");    // 7: now a link, which is not followed
  const e2e::RunResult r = batch.run(dir / "CMD.BAT", bin.path(), dir.path());
  const std::string out = e2e::readFile(dir / "LST.CHK");
  EXPECT_NE(r.status, 0) << "a directory gone and one behind a link cannot have been checked: " << r.errors;

  const std::string contiguous = "All specified file(s) are contiguous.";
  auto fragLine = [](const std::string& hostPath, unsigned pieces) {
    return e2e::dosPath(hostPath) + "    Contains " + std::to_string(pieces) + " non-contiguous blocks";
  };
  // Before the change.
  EXPECT_EQ(fileLines(reportOf(out, 1)), std::vector<std::string>{fragLine(movedFrag, movedPieces)}) << out;
  EXPECT_TRUE(has(reportOf(out, 2), contiguous)) << out;
  EXPECT_TRUE(has(reportOf(out, 3), contiguous)) << out;
  // After it: the old name of the renamed directory names nothing.
  EXPECT_TRUE(fileLines(reportOf(out, 4)).empty()) << out;
  EXPECT_NE(r.errors.find("Invalid path - " + root + "\\moved\\"), std::string::npos) << r.errors;
  EXPECT_EQ(fileLines(reportOf(out, 5)), std::vector<std::string>{fragLine(tree + "/renamed/frag.dat", movedPieces)})
      << out;
  EXPECT_EQ(fileLines(reportOf(out, 6)), std::vector<std::string>{fragLine(tree + "/kept/small.dat", swapPieces)})
      << out;
  // The link is refused, and nothing behind it is reported under its name.
  EXPECT_TRUE(fileLines(reportOf(out, 7)).empty()) << out;
  EXPECT_TRUE(has(reportOf(out, 7), "Directory not examined.")) << out;
  EXPECT_NE(r.errors.find("cannot examine the directory " + root + "\\linked\\"), std::string::npos) << r.errors;
  EXPECT_EQ(out.find("outside.dat"), std::string::npos) << out;
}

// The same file grown in place from one allocation unit to many pieces, a
// directory emptied, and the listing itself moved away and made anew, all
// by one line between two checks of each: nothing learnt of a file, a
// directory or the file appended to at the first check decides the second.
TEST(ChangingTree, AGrownFileAnEmptiedDirectoryAndAReplacedListingAreSeenAsTheyAre) {
  e2e::TempDir dir(e2e::extentMapBase());
  e2e::TempDir bin;
  const std::string tree = dir / "tree";
  e2e::makeDir(tree);
  for (const char* sub : {"grown", "emptied"}) e2e::makeDir(tree + "/" + sub);
  e2e::writeFile(tree + "/grown/grow.dat", std::string(4096, 'g'));
  if (std::string why = e2e::makeFragmented({tree + "/emptied/frag.dat", tree + "/emptied/other.dat"}); !why.empty())
    GTEST_SKIP() << why;
  std::vector<std::string> emptiedLines;
  for (const char* name : {"frag.dat", "other.dat"}) {
    const std::string path = tree + "/emptied/" + name;
    emptiedLines.push_back(e2e::dosPath(path) + "    Contains " +
                           std::to_string(e2e::extentPieces(path, nullptr).value_or(0)) + " non-contiguous blocks");
  }

  // The file grows by appends, each written out, that take turns with
  // appends to a file outside the checked directories, as a log does.
  const std::string change = bin / "change";
  e2e::writeFile(change, "#!/bin/sh\nset -e\ncd '" + tree + "'\n" +
                             "i=0\nwhile [ $i -lt 24 ]; do\n"
                             "  dd if=/dev/urandom of=grown/grow.dat bs=16384 count=1 oflag=append conv=notrunc,fsync"
                             " 2>/dev/null\n"
                             "  dd if=/dev/urandom of=../beside.dat bs=16384 count=1 oflag=append conv=notrunc,fsync"
                             " 2>/dev/null\n"
                             "  i=$((i + 1))\ndone\n"
                             "rm emptied/frag.dat emptied/other.dat\n"
                             "mv ../LST.CHK ../LST.OLD\n");
  ASSERT_EQ(chmod(change.c_str(), 0755), 0);

  const std::string root = e2e::dosPath(tree);
  CommandFile batch(e2e::dosPath(dir / "LST.CHK"), root);
  batch.check("grown");     // 1: one allocation unit
  batch.check("emptied");   // 2: a fragmented file
  batch.add("change");
  batch.check("grown");     // 3: the same file, grown
  batch.check("emptied");   // 4: nothing left in it
  const e2e::RunResult r = batch.run(dir / "CMD.BAT", bin.path(), dir.path());
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::string before = e2e::readFile(dir / "LST.OLD");
  const std::string after = e2e::readFile(dir / "LST.CHK");

  const std::string contiguous = "All specified file(s) are contiguous.";
  auto fragLine = [](const std::string& hostPath, unsigned pieces) {
    return e2e::dosPath(hostPath) + "    Contains " + std::to_string(pieces) + " non-contiguous blocks";
  };
  // The moved listing holds the lines written before the change, and only
  // those; the lines after it went to the listing made anew at the name.
  EXPECT_TRUE(has(reportOf(before, 1), contiguous)) << before;
  std::vector<std::string> emptiedBefore = fileLines(reportOf(before, 2));
  std::sort(emptiedBefore.begin(), emptiedBefore.end());
  EXPECT_EQ(emptiedBefore, emptiedLines) << before;
  EXPECT_EQ(before.find("#3  "), std::string::npos) << before;
  EXPECT_EQ(after.find("#1  "), std::string::npos) << after;
  EXPECT_EQ(after.find("#2  "), std::string::npos) << after;

  const unsigned grownPieces = e2e::extentPieces(tree + "/grown/grow.dat", nullptr).value_or(0);
  ASSERT_GT(grownPieces, 0u);
  if (grownPieces > 1)
    EXPECT_EQ(fileLines(reportOf(after, 3)), std::vector<std::string>{fragLine(tree + "/grown/grow.dat", grownPieces)})
        << after;
  else
    EXPECT_TRUE(has(reportOf(after, 3), contiguous)) << after;
  EXPECT_TRUE(fileLines(reportOf(after, 4)).empty()) << after;
  EXPECT_TRUE(has(reportOf(after, 4), contiguous)) << after;
}

}  // namespace
