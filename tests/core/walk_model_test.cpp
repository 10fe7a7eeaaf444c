// The command file against a plain model of the walk, over many random
// trees whose paths reach the 255 characters of a DOS text: every line, its
// order and both counts must be what the model writes, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"
#include "world/world.h"
#include "world/world_state.h"

namespace {

constexpr size_t kTextLimit = 255;

// A directory of the generated tree: its name and its entries in the order
// the world's search returns them.
struct Node {
  std::string name;
  bool directory = true;
  bool hidden = false;
  std::vector<Node> children;
};

// The walk as the command file is meant to come out: the directory path
// and every line assembled and cut at 255, a redirecting line only whole, a
// pattern or sub-directory path that would be cut never used.
struct Model {
  std::string listing;
  std::string fileSpec;
  bool recurse = true;
  std::string text;
  uint16_t dirs = 0;
  uint16_t entries = 0;

  static std::string cut(const std::string& s) { return s.substr(0, kTextLimit); }

  void line(const std::string& assembled, bool redirecting) {
    if (redirecting && assembled.size() > kTextLimit) return;
    text += cut(assembled) + "\r\n";
  }

  void walk(const std::string& given, const Node& node, bool isRoot) {
    ++dirs;
    const std::string n = std::to_string(dirs);
    const std::string path = cut(!given.empty() && given.back() == '\\' ? given : given + "\\");
    line("echo #" + n + "  " + path, false);
    line("echo #" + n + "  " + path + " >> " + listing, true);
    line("chkdsk " + path + fileSpec + " >> " + listing, true);
    if (recurse && (path + "*.*").size() <= kTextLimit) {
      for (const Node& child : node.children) {
        const std::string sub = path + child.name;
        if (child.directory && !child.hidden && child.name[0] != '.' && sub.size() <= kTextLimit)
          walk(sub, child, false);
      }
    }
    // "*.*" counts every entry the mask 63 admits, "." and ".." included.
    if ((path + fileSpec).size() <= kTextLimit) entries = static_cast<uint16_t>(entries + node.children.size() + (isRoot ? 0 : 2));
  }
};

// Names of 1 to `longest` letters and digits; now and then one that begins
// with a dot, a hidden directory or a plain file.
Node randomTree(std::mt19937& random, int depth, size_t longest) {
  Node node;
  std::uniform_int_distribution<int> count(0, depth > 0 ? 4 : 0);
  std::uniform_int_distribution<size_t> length(1, longest);
  std::uniform_int_distribution<int> kind(0, 9);
  const int children = count(random);
  for (int i = 0; i < children; ++i) {
    Node child = randomTree(random, depth - 1, longest);
    const size_t size = length(random);
    for (size_t k = 0; k < size; ++k) child.name += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[random() % 36];
    child.name += std::to_string(i);   // siblings never share a name
    const int what = kind(random);
    if (what == 0) child.name = "." + child.name;
    if (what == 1) child.hidden = true;
    if (what >= 7) {
      child.directory = false;
      child.children.clear();
    }
    node.children.push_back(child);
  }
  return node;
}

void addToWorld(world::World& w, const std::string& path, const Node& node) {
  for (const Node& child : node.children) {
    const std::string full = path + "\\" + child.name;
    if (!child.directory) {
      w.addFile(full);
      continue;
    }
    w.makeDir(full, child.hidden ? dos::kAttrDirectory | dos::kAttrHidden : dos::kAttrDirectory);
    addToWorld(w, full, child);
  }
}

struct ModelCase {
  const char* name;
  size_t rootLength;       // characters of the search root's own name below D:
  size_t longestName;      // longest generated name
  size_t listingLength;    // characters of the listing's name
  const char* fileSpec;
  bool recurse;
  bool readsOnce;          // the platform counts in the sub-directory search
};

const ModelCase kModelCases[] = {
    {"ShortPaths", 4, 12, 10, "*.*", true, false},
    {"PathsReachTheLimit", 180, 30, 10, "*.*", true, false},
    {"RootAtTheLimit", 250, 8, 10, "*.*", true, false},
    {"RootFillsTheText", 252, 8, 10, "*.*", true, false},
    {"LongListingName", 60, 40, 150, "*.*", true, false},
    {"NarrowFileSpec", 150, 40, 40, "*.EXE", true, false},
    {"WithoutRecursion", 200, 30, 30, "*.*", false, false},
    // Each directory read once, as on the host: the same lines and counts.
    {"ShortPathsReadOnce", 4, 12, 10, "*.*", true, true},
    {"PathsReachTheLimitReadOnce", 180, 30, 10, "*.*", true, true},
    {"RootFillsTheTextReadOnce", 252, 8, 10, "*.*", true, true},
    {"NarrowFileSpecReadOnce", 150, 40, 40, "*.EXE", true, true},
    {"WithoutRecursionReadOnce", 200, 30, 30, "*.*", false, true},
};

class WalkModel : public testing::TestWithParam<ModelCase> {};

TEST_P(WalkModel, CommandFileIsTheModelsForEveryTree) {
  const ModelCase& c = GetParam();
  std::mt19937 random(20240611u + static_cast<unsigned>(c.rootLength));
  for (int round = 0; round < 40; ++round) {
    world::World w;
    w.state().nameLimit = 255;
    w.setWalkDepthLimit(60);
    w.setWalkReadsOnce(c.readsOnce);
    w.addDrive('D');
    w.addDrive('E');
    const std::string root = "D:\\" + std::string(c.rootLength, 'R');
    w.makeDir(root);
    const Node tree = randomTree(random, 6, c.longestName);
    addToWorld(w, root, tree);
    const std::string listing = "E:\\" + std::string(c.listingLength - 3, 'L');

    const world::Outcome outcome = w.runFunction([&] {
      setInitialValues();
      attachStdOut(stdOut);
      commandFileName.assign("E:\\CMD.BAT");
      listingFileName.assign(listing.c_str());
      settings.searchRoot.assign(root.c_str());
      settings.fileSpec.assign(c.fileSpec);
      settings.recurse = c.recurse;
      if (openForWriting(commandFile, commandFileName.c_str(), kSiteCommandFile) != dos::kOk) return;
      buildCommandFile();
    });
    ASSERT_EQ(outcome.exitStatus, -1) << "round " << round;

    Model model;
    model.listing = listing;
    model.fileSpec = c.fileSpec;
    model.recurse = c.recurse;
    model.walk(root, tree, false);
    const std::string header = "echo off\r\necho VELDIN temp E:\\CMD.BAT  ()\r\necho             " + listing +
                               "  ()\r\necho initialize " + listing + " > " + listing + "\r\n";
    ASSERT_EQ(w.contents("E:\\CMD.BAT"), header + model.text) << "round " << round;
    EXPECT_EQ(runTotals.dirCount, model.dirs) << "round " << round;
    if (std::string(c.fileSpec) == "*.*") {
      EXPECT_EQ(runTotals.fileCount, model.entries) << "round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, WalkModel, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
