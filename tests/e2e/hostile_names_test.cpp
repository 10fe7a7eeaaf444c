// A tree whose names would change what a line of the command file does if
// they stood in it as they are: every directory is walked and checked
// under its alias, every fragmented file is reported, and nothing in or
// beside the tree is created, truncated or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../c1controls.h"
#include "harness.h"

namespace {

using e2e::isFileLine;

// Each name holds one thing a command line cannot carry.
const std::vector<std::string> kHostileNames = {
    ">x", "<in", "a b", "semi;colon", "%PATH%", "pipe|name", "back\\slash", "ctl\x01" "char",
    "csi\x9B" "2J", "osc\xC2\x9D" "0",
};

bool safeForALine(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || std::string(" \"<>|*?;,=%").find(static_cast<char>(c)) != std::string::npos) {
      return false;
    }
  }
  return testtext::firstC1Control(text) == std::string::npos;
}

unsigned piecesOf(const std::string& hostPath) {
  std::string why;
  return e2e::extentPieces(hostPath, &why).value_or(0);
}

TEST(HostileNames, TreeIsWalkedWholeUnderAliasesAndLeftUnchanged) {
  e2e::TempDir top;
  std::string tree = top / "tree";
  e2e::makeDir(tree);
  // Files that a name taken as a redirection would truncate or create.
  e2e::writeFile(top / "x", "outside the tree\n");
  e2e::writeFile(tree + "/x", "inside the tree\n");
  e2e::writeFile(tree + "/in", "input\n");
  // In each hostile directory: a fragmented file with a hostile name and a
  // fragmented partner with a plain name that tells the directory apart.
  std::vector<std::string> fragmented;
  for (size_t i = 0; i < kHostileNames.size(); ++i) {
    std::string sub = tree + "/" + kHostileNames[i];
    e2e::makeDir(sub);
    fragmented.push_back(sub + "/" + kHostileNames[i] + ".dat");
    fragmented.push_back(sub + "/p" + std::to_string(i) + ".dat");
  }
  e2e::makeDir(tree + "/a b/deeper");
  // A link back up the tree must not be followed, a FIFO not opened.
  ASSERT_EQ(symlink("..", (tree + "/a b/up").c_str()), 0);
  ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0644), 0);
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;

  auto before = e2e::snapshot(top.path());
  e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"),
                                        {e2e::dosPath(tree) + "\\", "/coLIST.CHK"},
                                        e2e::standardEnvironment(), top.path());

  // The listing kept beside the tree is the only thing the run left.
  auto after = e2e::snapshot(top.path());
  after.erase(std::remove_if(after.begin(), after.end(),
                             [](const auto& entry) { return entry.first == "/LIST.CHK"; }),
              after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(e2e::entries(top.path()), (std::vector<std::string>{"LIST.CHK", "tree", "x"}));
  EXPECT_EQ(e2e::readFile(top / "x"), "outside the tree\n");

  // Every fragmented file has its line; the partner's name tells which
  // hostile directory the alias in its path stands for.
  std::string rootView = e2e::dosPath(tree) + "\\";
  std::vector<std::string> listing = e2e::lines(e2e::readFile(top / "LIST.CHK"));
  std::map<std::string, unsigned> reported;   // path below the root -> pieces
  for (const std::string& line : listing) {
    if (!isFileLine(line)) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("(.*)    Contains ([0-9]+) non-contiguous blocks")))
        << line;
    std::string path = m[1];
    ASSERT_EQ(path.substr(0, rootView.size()), rootView) << line;
    EXPECT_TRUE(safeForALine(path)) << line;
    reported[path.substr(rootView.size())] = static_cast<unsigned>(std::stoul(m[2]));
  }
  ASSERT_EQ(reported.size(), fragmented.size()) << e2e::readFile(top / "LIST.CHK");
  std::vector<std::string> aliases(kHostileNames.size());
  for (size_t i = 0; i < kHostileNames.size(); ++i) {
    std::string partner = "p" + std::to_string(i) + ".dat";
    for (const auto& [below, pieces] : reported) {
      size_t slash = below.find('\\');
      if (slash != std::string::npos && below.substr(slash + 1) == partner) {
        aliases[i] = below.substr(0, slash);
        EXPECT_EQ(pieces, piecesOf(fragmented[2 * i + 1])) << below;
      }
    }
    ASSERT_NE(aliases[i], "") << "no line for the partner in " << kHostileNames[i];
    EXPECT_NE(aliases[i], kHostileNames[i]);
    EXPECT_NE(aliases[i].find('~'), std::string::npos) << aliases[i];
    // The hostile file itself, in the same directory, under an alias too.
    bool seen = false;
    for (const auto& [below, pieces] : reported) {
      if (below.rfind(aliases[i] + "\\", 0) != 0 || below == aliases[i] + "\\" + partner) continue;
      seen = true;
      EXPECT_NE(below.find('~', aliases[i].size() + 1), std::string::npos) << below;
      EXPECT_EQ(pieces, piecesOf(fragmented[2 * i])) << below;
    }
    EXPECT_TRUE(seen) << "no line for " << fragmented[2 * i];
  }

  // Every directory got its progress line in the listing, "deeper" below "a b" too.
  std::vector<std::string> progress;
  for (const std::string& line : listing)
    if (!line.empty() && line[0] == '#') progress.push_back(line.substr(line.find("  ") + 2));
  std::vector<std::string> expected{rootView + " "};
  for (const std::string& alias : aliases) expected.push_back(rootView + alias + "\\ ");
  size_t ab = 2;   // "a b" in kHostileNames
  expected.push_back(rootView + aliases[ab] + "\\deeper\\ ");
  std::sort(progress.begin(), progress.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(progress, expected);

  unsigned blocks = 0;
  for (const auto& entry : reported) blocks += entry.second;
  std::vector<std::string> screen = e2e::lines(e2e::withoutBells(r.output));
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], "fragmentation file  count = " + std::to_string(reported.size()));
  EXPECT_EQ(screen[screen.size() - 1], "fragmentation block count = " + std::to_string(blocks));
  EXPECT_NE(r.output.find("  sub-dirs=" + std::to_string(expected.size()) + "   files="),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.status, blocks > 200 ? 200 : static_cast<int>(reported.size())) << r.output;
}

}  // namespace
