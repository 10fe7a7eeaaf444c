// The walk's searches with the walk's next directories read ahead on
// worker threads: a walk sees what a search that reads each directory as
// it goes sees, a listing read ahead is never taken once old, and nothing
// stays open when the walk is over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

// One entry as a walk met it: the directory searched, the entry's name and
// whether it is a directory the walk goes into.
struct Met {
  std::string directory;
  std::string name;
  bool walked;
  bool operator==(const Met& other) const {
    return directory == other.directory && name == other.name && walked == other.walked;
  }
};

std::ostream& operator<<(std::ostream& out, const Met& met) {
  return out << met.directory << " | " << met.name << (met.walked ? " (walked)" : "");
}

bool isWalked(const dos::DirSearch& search) {
  const std::string name = search.name;
  return (search.attributes & dos::kAttrDirectory) != 0 &&
         (search.attributes & (dos::kAttrHidden | dos::kAttrSystem)) == 0 && name != "." && name != "..";
}

using StartSearch = std::function<dos::DosError(const char* pattern, dos::DirSearch* search)>;

// A pre-order walk as VELDIN's: every entry met in search order, each
// directory walked as soon as it is met, but for those whose name ends in
// "3", which it passes by (as VELDIN's walk passes by a directory whose
// path would be too long); `pause` after each directory's search has
// begun.
void walk(const StartSearch& startSearch, const std::string& directory, std::vector<Met>* met,
          std::chrono::microseconds pause) {
  dos::DirSearch search;
  dos::DosError result = startSearch((directory + "\\*.*").c_str(), &search);
  std::this_thread::sleep_for(pause);
  for (; result == dos::kOk; result = dos::nextDirEntry(&search)) {
    met->push_back({directory, search.name, isWalked(search)});
    const bool passedBy = met->back().name.back() == '3';
    if (met->back().walked && !passedBy) walk(startSearch, directory + "\\" + search.name, met, pause);
  }
  met->push_back({directory, "end " + std::to_string(result), false});
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

class WalkAhead : public HostTree {
 protected:
  // Directories wide and deep, one too big to be read in one go with
  // sub-directories of its own, one that may be listed but not searched,
  // links and a pipe.
  void makeTree() {
    makeDir("tree");
    for (int g = 0; g < 6; ++g) {
      const std::string group = "tree/g" + std::to_string(g);
      makeDir(group);
      for (int d = 0; d < 12; ++d) {
        const std::string leaf = group + "/d" + std::to_string(d);
        makeDir(leaf);
        writeFile(leaf + "/f.txt");
        if (d % 4 == 0) makeDir(leaf + "/deeper");
      }
    }
    makeDir("tree/big");
    const std::string padding(100, 'p');
    for (int i = 0; i < 1200; ++i) writeFile("tree/big/" + padding + std::to_string(i));
    for (int i = 0; i < 5; ++i) makeDir("tree/big/sub" + std::to_string(i));
    makeDir("tree/listonly");
    makeDir("tree/listonly/inside");
    ASSERT_EQ(chmod(host("tree/listonly").c_str(), 0644), 0);
    ASSERT_EQ(symlink("g0", host("tree/link").c_str()), 0);
    ASSERT_EQ(mkfifo(host("tree/pipe").c_str(), 0644), 0);
    start();
  }

  void TearDown() override {
    chmod(host("tree/listonly").c_str(), 0755);
    HostTree::TearDown();
  }

  std::vector<Met> walkReadingAsItGoes() {
    std::vector<Met> met;
    walk([](const char* pattern, dos::DirSearch* s) { return dos::firstDirEntry(pattern, 0x3F, s); }, dos("tree"),
         &met, std::chrono::microseconds(0));
    return met;
  }

  std::vector<Met> walkOfTheWalk(std::chrono::microseconds pause) {
    std::vector<Met> met;
    walk(dos::firstEntryForWalk, dos("tree"), &met, pause);
    return met;
  }
};

// The same entries in the same order, the same directories walked and the
// same ends, whether the walk goes faster than the workers read or they
// have read far ahead of it.
TEST_F(WalkAhead, TheWalkMeetsWhatASearchReadingAsItGoesMeets) {
  makeTree();
  const std::vector<Met> expected = walkReadingAsItGoes();
  ASSERT_GT(expected.size(), 1300u);
  for (const auto pause : {std::chrono::microseconds(0), std::chrono::microseconds(200)})
    EXPECT_EQ(walkOfTheWalk(pause), expected) << "pause " << pause.count() << " us";
}

// A listing read ahead is good for a moment: a directory changed after a
// worker read it and then left alone long enough is read again by the walk.
TEST_F(WalkAhead, AListingReadAheadIsNotTakenOnceOld) {
  makeDir("tree");
  for (int d = 0; d < 8; ++d) makeDir("tree/d" + std::to_string(d));
  start();
  dos::DirSearch parent;
  ASSERT_EQ(dos::firstEntryForWalk((dos("tree") + "\\*.*").c_str(), &parent), dos::kOk);
  // The workers read tree's sub-directories in microseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int d = 0; d < 8; ++d) makeDir("tree/d" + std::to_string(d) + "/new");
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  while (dos::nextDirEntry(&parent) == dos::kOk) {
    if (!isWalked(parent)) continue;
    bool sawNew = false;
    dos::DirSearch child;
    for (dos::DosError r = dos::firstEntryForWalk((dos("tree") + "\\" + parent.name + "\\*.*").c_str(), &child);
         r == dos::kOk; r = dos::nextDirEntry(&child))
      sawNew = sawNew || std::string(child.name) == "new";
    EXPECT_TRUE(sawNew) << parent.name;
  }
}

// Once a walk is over, no worker holds any directory open, whatever the
// walk left unvisited: a walk that goes into none of its sub-directories.
TEST_F(WalkAhead, NothingStaysOpenWhenTheWalkIsOver) {
  makeTree();
  const int before = openDescriptors();
  EXPECT_EQ(walkOfTheWalk(std::chrono::microseconds(0)), walkReadingAsItGoes());
  dos::DirSearch search;
  for (dos::DosError r = dos::firstEntryForWalk((dos("tree") + "\\*.*").c_str(), &search); r == dos::kOk;
       r = dos::nextDirEntry(&search)) {
  }
  // Workers still reading finish within moments.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
