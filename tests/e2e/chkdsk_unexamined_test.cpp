// chkdsk.com where it cannot examine everything it should: each thing is
// named on standard error, nothing is called contiguous, the checker ends
// with 1; and what it passes over by design (links, mount points) gives no
// word and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../mounts.h"
#include "harness.h"
#include "trees.h"

namespace {

using e2e::isFileLine;
using e2e::lines;
using testmounts::TestMount;

// Compared as a whole line: it must be missing from a report that left something unexamined, and
// present when the checker only passed over a mount point.
const char kAllContiguous[] = "All specified file(s) are contiguous.";

// An empty result is how the tests below say that no file was reported as fragmented.
std::vector<std::string> fileLines(const std::string& report) {
  std::vector<std::string> out;
  for (const std::string& line : lines(report))
    if (isFileLine(line)) out.push_back(line);
  return out;
}

// Matches whole lines, not parts: a plain search for "2 specified file(s) not examined." would
// also succeed inside "12 specified file(s) not examined."
bool hasLine(const std::string& report, const std::string& wanted) {
  std::vector<std::string> all = lines(report);
  return std::find(all.begin(), all.end(), wanted) != all.end();
}

// How often `text` holds `part`.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa". An
  // empty `part` would match at each position and at the end, giving the length plus one.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ChkdskUnexamined : public ::testing::Test {
 protected:
  // With `asNobody` the program and its arguments are wrapped to run without privileges, since
  // root would pass the permission checks being tested. The current directory is the temporary
  // directory in both cases.
  e2e::RunResult check(const std::string& target, bool asNobody = false) {
    e2e::Command command = asNobody ? e2e::unprivileged(e2e::program("chkdsk.com"), {target})
                                    : e2e::Command{e2e::program("chkdsk.com"), {target}};
    return e2e::runPiped(command.program, command.args, e2e::standardEnvironment(), dir.path());
  }

  std::string dosOf(const std::string& relative) const { return e2e::dosPath(dir / relative); }

  e2e::TempDir dir{e2e::extentMapBase()};
};

// Permissions only stop an ordinary user, so these run as nobody.
TEST_F(ChkdskUnexamined, WhatTheUserMayNotReadIsNamedAndEndsWithOne) {
  struct Case {
    const char* what;
    mode_t directoryMode;      // of "d"
    mode_t fileMode;           // of "d/locked.dat"
    std::vector<std::string> named;   // DOS names on standard error
    std::string closing;       // the report's last line
  };
  e2e::makeDir(dir / "d");
  e2e::writeFile(dir / "d/open.dat", "readable\n");
  e2e::writeFile(dir / "d/locked.dat", "not readable\n");
  if (std::string why = e2e::whyNotUnprivileged(dir.path()); !why.empty()) GTEST_SKIP() << why;
  const std::string open = dosOf("d") + "\\open.dat", locked = dosOf("d") + "\\locked.dat";
  // A directory with read but no search permission gives up its names but not its files, so both
  // files are named. With 0000 even the names are out of reach, so the directory itself is named,
  // once, with a trailing backslash. Permission classes do not add up: an owner is judged by the
  // owner bits alone, so 0044 refuses the owner though others may read.
  const Case cases[] = {
      {"listable, not searchable (r--)", 0444, 0644, {open, locked}, "2 specified file(s) not examined."},
      {"neither (000)", 0000, 0644, {dosOf("d") + "\\"}, "Directory not examined."},
      {"a file that cannot be opened", 0755, 0000, {locked}, "1 specified file(s) not examined."},
      {"a file its owner may not read, others may", 0755, 0044, {locked}, "1 specified file(s) not examined."},
  };
  for (const Case& c : cases) {
    // The file's mode is set first: once the directory loses its search bit, an ordinary user
    // could no longer reach the file by its path.
    chmod((dir / "d/locked.dat").c_str(), c.fileMode);
    chmod((dir / "d").c_str(), c.directoryMode);
    e2e::RunResult r = check(dosOf("d") + "\\*.*", true);
    // Search permission comes back before anything is asserted, so that the next case can reach
    // the file again.
    chmod((dir / "d").c_str(), 0755);
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.errors;
    for (const std::string& name : c.named)
      EXPECT_EQ(countOf(r.errors, name), 1u) << c.what << ": " << name << " in " << r.errors;
    // Together with the single count of each name above, this rules out a complaint about anything
    // not expected.
    EXPECT_EQ(countOf(r.errors, "cannot examine"), c.named.size()) << c.what << ": " << r.errors;
    EXPECT_TRUE(fileLines(r.output).empty()) << c.what << ": " << r.output;
    EXPECT_FALSE(hasLine(r.output, kAllContiguous)) << c.what << ": " << r.output;
    EXPECT_TRUE(hasLine(r.output, c.closing)) << c.what << ": " << r.output;
  }
}

TEST_F(ChkdskUnexamined, FilesWithoutExtentMapsAreNamedOneByOne) {
  e2e::makeDir(dir / "ram");
  // A local object, so it is destroyed before the fixture's `dir`, which holds its mount point.
  TestMount ram = TestMount::tmpfs(dir / "ram");
  if (!ram.mounted()) GTEST_SKIP() << ram.why();
  e2e::writeInterleaved({dir / "ram/a.dat", dir / "ram/b.dat"}, 8, 4096);
  e2e::makeDir(dir / "ram/sub");
  // The link text is resolved from the link's own directory, so it leads to ram/a.dat.
  ASSERT_EQ(symlink("a.dat", (dir / "ram/link.dat").c_str()), 0);

  e2e::RunResult r = check(dosOf("ram") + "\\*.*");
  EXPECT_EQ(r.status, 1) << r.errors;
  for (const char* name : {"a.dat", "b.dat"})
    EXPECT_NE(r.errors.find(dosOf("ram") + "\\" + name + ": the file system keeps no extent maps"),
              std::string::npos)
        << r.errors;
  EXPECT_EQ(countOf(r.errors, "cannot examine"), 2u) << "the link and the directory are not files: " << r.errors;
  EXPECT_TRUE(fileLines(r.output).empty()) << r.output;
  EXPECT_FALSE(hasLine(r.output, kAllContiguous)) << r.output;
  EXPECT_TRUE(hasLine(r.output, "2 specified file(s) not examined.")) << r.output;
}

TEST_F(ChkdskUnexamined, ADirectoryThatIsALinkIsNotFollowed) {
  e2e::makeDir(dir / "outside");
  e2e::makeDir(dir / "tree");
  // The files behind the links are truly fragmented, so a checker that followed a link would have
  // lines to report and the test would notice.
  std::string a = dir / "outside/a.dat", b = dir / "outside/b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/sub").c_str()), 0);
  // One link is absolute and one relative; both lead to the same directory.
  ASSERT_EQ(symlink("../outside", (dir / "tree/up").c_str()), 0);

  for (const std::string& target : {dosOf("tree") + "\\sub\\*.*", dosOf("tree") + "\\up\\*.*"}) {
    e2e::RunResult r = check(target);
    EXPECT_NE(r.status, 0) << target;
    EXPECT_TRUE(fileLines(r.output).empty()) << target << ": " << r.output;
    EXPECT_EQ(r.output.find("a.dat"), std::string::npos) << r.output;
    EXPECT_NE(r.errors.find("symbolic link"), std::string::npos) << target << ": " << r.errors;
  }
  // Through the link's own directory, nothing below it is reached either.
  e2e::RunResult r = check(dosOf("tree") + "\\sub\\deeper\\*.*");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(fileLines(r.output).empty()) << r.output;
}

TEST_F(ChkdskUnexamined, AFileMountedFromElsewhereIsPassedOver) {
  e2e::makeDir(dir / "outside");
  e2e::makeDir(dir / "tree");
  std::string a = dir / "outside/a.dat", b = dir / "outside/b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  e2e::writeFile(dir / "tree/own.txt", "one block\n");
  // Binding a file needs an existing file to mount over, so an empty one stands there first.
  e2e::writeFile(dir / "tree/bound.dat", "");
  TestMount bound = TestMount::bind(a, dir / "tree/bound.dat");
  if (!bound.mounted()) GTEST_SKIP() << bound.why();

  // The mounted file is fragmented where it really lies, so examining it would add a file line and
  // remove the closing line. Unlike a file that cannot be examined, it leaves the status at 0.
  e2e::RunResult r = check(dosOf("tree") + "\\*.*");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(fileLines(r.output).empty()) << r.output;
  EXPECT_TRUE(hasLine(r.output, kAllContiguous)) << r.output;
}

}  // namespace
