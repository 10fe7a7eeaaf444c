// VELDIN over trees that fight back: directories the user may not read,
// first or last in the walk; a directory swapped for a link once the walk
// is done; mounts inside the tree; a tree on a file system without extent
// maps. Nothing outside the tree is reported, nothing is called contiguous
// that was not examined, and nothing in or beside the tree is changed.
#include <dirent.h>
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

using e2e::fileLine;
using e2e::isFileLine;
using e2e::lines;
using testmounts::TestMount;

std::vector<std::string> screenLines(const e2e::RunResult& r) { return lines(e2e::withoutBells(r.output)); }

std::vector<std::string> fileLinesOf(const std::vector<std::string>& screen) {
  std::vector<std::string> out;
  for (const std::string& line : screen)
    if (isFileLine(line) && line.find("    Contains ") != std::string::npos) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

std::string totalsLine(size_t files) { return "fragmentation file  count = " + std::to_string(files); }

// Where the error line stands among the screen's lines, or the end.
size_t lineStarting(const std::vector<std::string>& screen, const std::string& start) {
  for (size_t i = 0; i < screen.size(); ++i)
    if (screen[i].rfind(start, 0) == 0) return i;
  return screen.size();
}

// The sub-directories of `dir` in the order the host lists them, which is
// the order the walk takes them in.
std::vector<std::string> listingOrder(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && e->d_type == DT_DIR) out.push_back(name);
  }
  closedir(d);
  return out;
}

// What a run may not change below `root`: every entry, the content, size,
// mode and time of every file, the mode of every directory (a directory's
// own time and size move when work files come and go in it).
std::vector<std::pair<std::string, std::string>> contentOf(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> out = e2e::snapshot(root);
  for (auto& [name, facts] : out) {
    const mode_t mode = static_cast<mode_t>(std::stoul(facts));
    if (S_ISDIR(mode)) facts = std::to_string(mode);
  }
  return out;
}

class HostileTrees : public ::testing::Test {
 protected:
  HostileTrees() : tree(top / "tree"), outside(top / "outside") {
    e2e::makeDir(tree);
    e2e::makeDir(outside);
  }

  e2e::RunResult veldin(const e2e::Command& command, const e2e::Environment& env = e2e::standardEnvironment()) {
    return e2e::runOnTerminal(command.program, command.args, env, tree);
  }
  e2e::RunResult veldin() { return veldin({e2e::program("veldin"), {}}); }

  // Two fragmented files outside the tree, that no run may report.
  std::string fragmentOutside() {
    return e2e::makeFragmented({outside + "/secret1.dat", outside + "/secret2.dat"});
  }

  static void expectNothingFromOutside(const std::vector<std::string>& screen) {
    for (const std::string& line : screen)
      EXPECT_EQ(line.find("secret"), std::string::npos) << "reported from outside: " << line;
  }

  e2e::TempDir top{e2e::extentMapBase()};
  std::string tree;
  std::string outside;
};

// The checker of a directory the user may not read (or may list but not
// search) says so and ends non-zero; wherever that directory comes in the
// walk, the run ends with 243 after its totals.
TEST_F(HostileTrees, UnreadableDirectoriesFirstOrLastGive243AfterTheTotals) {
  for (const char* name : {"d1", "d2", "d3", "d4"}) {
    e2e::makeDir(tree + "/" + name);
    e2e::writeFile(tree + "/" + name + "/f.txt", "one block\n");
  }
  if (std::string why = e2e::whyNotUnprivileged(top.path()); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> order = listingOrder(tree);
  ASSERT_EQ(order.size(), 4u);

  struct Case {
    const char* what;
    mode_t mode;
    std::string directory;
  };
  const Case cases[] = {
      {"r-- first", 0444, order.front()},
      {"r-- last", 0444, order.back()},
      {"000 first", 0000, order.front()},
      {"000 last", 0000, order.back()},
  };
  for (const Case& c : cases) {
    const std::string bad = tree + "/" + c.directory;
    chmod(bad.c_str(), c.mode);
    const auto before = contentOf(top.path());
    e2e::RunResult r = veldin(e2e::unprivileged(e2e::program("veldin"), {}));
    const auto after = contentOf(top.path());
    chmod(bad.c_str(), 0755);

    std::vector<std::string> screen = screenLines(r);
    EXPECT_EQ(r.status, 243) << c.what << ":\n" << r.output;
    ASSERT_GE(screen.size(), 2u) << c.what;
    EXPECT_EQ(screen[screen.size() - 2], totalsLine(0)) << c.what << ":\n" << r.output;
    EXPECT_LT(lineStarting(screen, "243 : CHKDSK command terminated by "), screen.size() - 2)
        << c.what << ":\n" << r.output;
    EXPECT_NE(r.output.find("cannot examine"), std::string::npos) << c.what << ":\n" << r.output;
    EXPECT_NE(r.output.find(e2e::dosPath(bad)), std::string::npos) << c.what << ": not named\n" << r.output;
    EXPECT_TRUE(before == after) << c.what << ": the run changed the tree or left a file";
  }
}

// The walk has written its lines for "sub"; before the checker runs, "sub"
// is moved away and a link to a directory outside put in its place. The
// checker refuses the link; nothing from outside is reported.
TEST_F(HostileTrees, ADirectorySwappedForALinkAfterTheWalkIsNotFollowed) {
  if (std::string why = fragmentOutside(); !why.empty()) GTEST_SKIP() << why;
  e2e::makeDir(tree + "/sub");
  e2e::writeFile(tree + "/sub/own.txt", "one block\n");
  // The interpreter is started through a wrapper that swaps the directory.
  const std::string wrapper = top / "swap-then-run";
  e2e::writeFile(wrapper, "#!/bin/sh\nmv '" + tree + "/sub' '" + top.path() + "/sub.away' && ln -s '" +
                              outside + "' '" + tree + "/sub' && exec '" + e2e::program("cmdproc") +
                              "' \"$@\"\n");
  ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
  const auto before = contentOf(top.path());

  e2e::RunResult r = veldin({e2e::program("veldin"), {}},
                            e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", wrapper));
  struct stat st;
  ASSERT_EQ(lstat((tree + "/sub").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the wrapper swapped the directory";
  ASSERT_EQ(unlink((tree + "/sub").c_str()), 0);
  ASSERT_EQ(rename((top / "sub.away").c_str(), (tree + "/sub").c_str()), 0);
  const auto after = contentOf(top.path());

  std::vector<std::string> screen = screenLines(r);
  expectNothingFromOutside(screen);
  EXPECT_TRUE(fileLinesOf(screen).empty()) << r.output;
  EXPECT_NE(r.output.find("cannot examine the directory " + e2e::dosPath(tree) + "\\sub\\: a symbolic link"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.status, 243) << r.output;
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], totalsLine(0)) << r.output;
  EXPECT_TRUE(before == after) << "the run changed the tree or left a file";
}

// A bind mount of a directory outside, a bind of the tree itself (an
// ancestor of the mount point) and a file mounted from outside: none is
// walked or examined, so the tree's own two files are reported once each,
// reading ahead or not (where the mount table tells the mount points).
TEST_F(HostileTrees, MountsInsideTheTreeAreNeitherWalkedNorExamined) {
  if (std::string why = fragmentOutside(); !why.empty()) GTEST_SKIP() << why;
  std::string a = tree + "/a.dat", b = tree + "/b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  e2e::makeDir(tree + "/sub");
  e2e::makeDir(tree + "/bound");
  e2e::makeDir(tree + "/sub/again");
  e2e::writeFile(tree + "/mounted.dat", "");
  const auto before = contentOf(top.path());
  e2e::RunResult r;
  e2e::RunResult sequential;
  {
    TestMount bound = TestMount::bind(outside, tree + "/bound");
    if (!bound.mounted()) GTEST_SKIP() << bound.why();
    TestMount ancestor = TestMount::bind(tree, tree + "/sub/again");
    if (!ancestor.mounted()) GTEST_SKIP() << ancestor.why();
    TestMount file = TestMount::bind(outside + "/secret1.dat", tree + "/mounted.dat");
    if (!file.mounted()) GTEST_SKIP() << file.why();
    r = veldin();
    sequential = veldin({e2e::program("veldin"), {}},
                        e2e::withVariable(e2e::standardEnvironment(), "VELDIN_SEQUENTIAL", "1"));
  }
  const auto after = contentOf(top.path());

  std::vector<std::string> screen = screenLines(r);
  expectNothingFromOutside(screen);
  EXPECT_EQ(fileLinesOf(screen), (std::vector<std::string>{fileLine(a), fileLine(b)})) << r.output;
  EXPECT_NE(lineStarting(screen, "building CHKDSK command file:"), screen.size());
  EXPECT_NE(screen[lineStarting(screen, "building CHKDSK command file:")].find("sub-dirs=2 "), std::string::npos)
      << "the root and sub, nothing below the mounts:\n" << r.output;
  EXPECT_EQ(r.output.find("cannot examine"), std::string::npos) << r.output;
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], totalsLine(2)) << r.output;
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_TRUE(before == after) << "the run changed the tree or left a file";
  const std::vector<std::string> sequentialScreen = screenLines(sequential);
  expectNothingFromOutside(sequentialScreen);
  EXPECT_EQ(fileLinesOf(sequentialScreen), fileLinesOf(screen)) << sequential.output;
  EXPECT_NE(sequential.output.find("sub-dirs=2 "), std::string::npos) << sequential.output;
  EXPECT_EQ(sequential.status, 2) << sequential.output;
}

// A mount the tree's own mount later covered still stands in the mount
// table under its old name, though its name now shows a plain file of the
// covering mount: that file is examined, with workers or without.
TEST_F(HostileTrees, AFileNamedLikeACoveredMountIsExamined) {
  e2e::makeDir(outside + "/d");
  std::string a = outside + "/d/a.dat", b = outside + "/d/b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  e2e::writeFile(outside + "/covered.txt", "not in the tree\n");
  e2e::makeDir(tree + "/d");
  e2e::writeFile(tree + "/d/a.dat", "");
  struct Mode {
    const char* name;
    e2e::Environment env;
  };
  const Mode modes[] = {
      {"workers", e2e::standardEnvironment()},
      {"sequential", e2e::withVariable(e2e::standardEnvironment(), "VELDIN_SEQUENTIAL", "1")},
  };
  TestMount covered = TestMount::bind(outside + "/covered.txt", tree + "/d/a.dat");
  if (!covered.mounted()) GTEST_SKIP() << covered.why();
  TestMount cover = TestMount::bind(outside, tree);
  if (!cover.mounted()) GTEST_SKIP() << cover.why();
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    e2e::RunResult r = veldin({e2e::program("veldin"), {}}, mode.env);
    std::vector<std::string> found = fileLinesOf(screenLines(r));
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected{fileLine(tree + "/d/a.dat"), fileLine(tree + "/d/b.dat")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << r.output;
    EXPECT_EQ(r.status, 2) << r.output;
  }
}

// On a file system without extent maps nothing can be examined: every file
// is named on the screen and the run ends with 243, not with a silent 0.
TEST_F(HostileTrees, ATreeWithoutExtentMapsIsNamedOnScreenAndEndsWith243) {
  TestMount ram = TestMount::tmpfs(tree);
  if (!ram.mounted()) GTEST_SKIP() << ram.why();
  e2e::writeInterleaved({tree + "/a.dat", tree + "/b.dat"}, 8, 4096);
  e2e::makeDir(tree + "/sub");
  e2e::writeFile(tree + "/sub/c.txt", "one block\n");
  const auto before = contentOf(top.path());

  e2e::RunResult r = veldin();
  const auto after = contentOf(top.path());

  std::vector<std::string> screen = screenLines(r);
  for (const std::string& name : {tree + "/a.dat", tree + "/b.dat", tree + "/sub/c.txt"})
    EXPECT_NE(r.output.find(e2e::dosPath(name) + ": the file system keeps no extent maps"), std::string::npos)
        << name << ":\n" << r.output;
  EXPECT_TRUE(fileLinesOf(screen).empty()) << r.output;
  EXPECT_EQ(r.status, 243) << r.output;
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], totalsLine(0)) << r.output;
  EXPECT_TRUE(before == after) << "the run changed the tree or left a file";
}

}  // namespace
