// The directory search over a host directory: patterns, the attribute
// mask, "." and "..", the ends of a search, and searches side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

using Names = std::set<std::string>;

class HostSearch : public HostTree {
 protected:
  // A directory "tree" with one entry of each kind.
  void makeTree() {
    makeDir("tree");
    writeFile("tree/alpha.txt");
    writeFile("tree/Beta.TXT");
    writeFile("tree/noext");
    writeFile("tree/b.c");
    writeFile("tree/readonly.txt", "", 0444);
    writeFile("tree/.hidden");
    makeDir("tree/sub");
    makeDir("tree/.hiddendir");
    ASSERT_EQ(mkfifo(host("tree/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("sub", host("tree/link").c_str()), 0);
    start();
  }

  // Starts a search of "a", takes 11 of its entries into `seen`, then
  // begins a search of each of the 20 directories "otherN" (made by the
  // test) after it: enough that it gives its directory up.
  void searchGivenUp(dos::DirSearch* first, Names* seen, std::vector<dos::DirSearch>* others) {
    ASSERT_EQ(dos::firstDirEntry((dos("a") + "\\*.*").c_str(), 0x3F, first), dos::kOk);
    seen->insert(first->name);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(dos::nextDirEntry(first), dos::kOk);
      seen->insert(first->name);
    }
    others->assign(20, dos::DirSearch{});
    for (int level = 0; level < 20; ++level)
      ASSERT_EQ(dos::firstDirEntry((dos("other" + std::to_string(level)) + "\\*.txt").c_str(), 0x3F,
                                   &(*others)[level]),
                dos::kOk);
  }

  // Every name the search finds, and the result that ended it.
  Names found(const std::string& pattern, uint8_t mask, dos::DosError* end = nullptr) {
    Names names;
    dos::DirSearch search;
    dos::DosError result = dos::firstDirEntry(pattern.c_str(), mask, &search);
    const dos::DosError first = result;
    while (result == dos::kOk) {
      EXPECT_TRUE(names.insert(search.name).second) << "found twice: " << search.name;
      result = dos::nextDirEntry(&search);
    }
    if (end != nullptr) *end = names.empty() ? first : result;
    return names;
  }
};

TEST_F(HostSearch, TheMaskAdmitsHiddenSystemAndDirectories) {
  makeTree();
  struct Case {
    uint8_t mask;
    Names names;
  };
  // A name beginning with a dot is no hidden one on the host: nothing is.
  const Names normal{"alpha.txt", "Beta.TXT", "noext", "b.c", "readonly.txt", ".hidden"};
  Names withDirs = normal;
  withDirs.insert({".", "..", "sub", ".hiddendir"});
  Names everything = withDirs;
  everything.insert({"pipe", "link"});
  const Names hiddenToo = normal;
  Names systemToo = normal;
  systemToo.insert({"pipe", "link"});
  const Case cases[] = {
      {0, normal},
      {dos::kAttrReadOnly | dos::kAttrArchive, normal},
      {dos::kAttrDirectory, withDirs},
      {dos::kAttrHidden, hiddenToo},
      {dos::kAttrSystem, systemToo},
      {0x3F, everything},
  };
  for (const Case& c : cases) EXPECT_EQ(found(dos("tree") + "\\*.*", c.mask), c.names) << "mask " << int(c.mask);
}

TEST_F(HostSearch, Patterns) {
  makeTree();
  struct Case {
    const char* pattern;
    Names names;
  };
  const Case cases[] = {
      {"*.txt", {"alpha.txt", "Beta.TXT", "readonly.txt"}},
      {"b*.*", {"Beta.TXT", "b.c"}},
      {"?.?", {"b.c"}},
      {"*", {"noext", ".hidden"}},   // a leading dot belongs to the name
      {"ALPHA.TXT", {"alpha.txt"}},
      {"al?ha.t*", {"alpha.txt"}},
      {"*.", {"noext", ".hidden"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(dos("tree") + "\\" + c.pattern, 0), c.names) << c.pattern;
}

TEST_F(HostSearch, TheDirectoryPartTakesEveryForm) {
  makeTree();
  EXPECT_EQ(dos::changeDir("tree"), dos::kOk);
  const Names txt{"alpha.txt", "Beta.TXT", "readonly.txt"};
  EXPECT_EQ(found("*.txt", 0), txt);
  EXPECT_EQ(found("C:*.txt", 0), txt);
  EXPECT_EQ(found("..\\tree/*.txt", 0), txt);
  EXPECT_EQ(found((root() + "/tree/*.txt"), 0), txt);
}

TEST_F(HostSearch, ADriveRootHasNoDotEntries) {
  makeTree();
  const std::string drives = "D=" + host("tree");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  const Names names = found("D:\\*.*", dos::kAttrDirectory);
  EXPECT_EQ(names.count("."), 0u);
  EXPECT_EQ(names.count(".."), 0u);
  EXPECT_EQ(names.count("sub"), 1u);
}

TEST_F(HostSearch, EndsOfASearch) {
  makeTree();
  dos::DosError end = 0;
  EXPECT_TRUE(found(dos("tree") + "\\*.zip", 0x3F, &end).empty());
  EXPECT_EQ(end, dos::kFileNotFound) << "nothing matches";
  found(dos("tree") + "\\*.*", 0, &end);
  EXPECT_EQ(end, dos::kNoMoreFiles);
  EXPECT_TRUE(found(dos("missing") + "\\*.*", 0, &end).empty());
  EXPECT_EQ(end, dos::kPathNotFound);
  EXPECT_TRUE(found(dos("tree") + "\\noext\\*.*", 0, &end).empty());
  EXPECT_EQ(end, dos::kPathNotFound);
  EXPECT_TRUE(found("Q:\\*.*", 0, &end).empty());
  EXPECT_EQ(end, dos::kPathNotFound);

  dos::DirSearch search;
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\noext").c_str(), 0, &search), dos::kOk);
  EXPECT_EQ(dos::nextDirEntry(&search), dos::kNoMoreFiles);
  EXPECT_EQ(dos::nextDirEntry(&search), dos::kNoMoreFiles) << "an ended search stays ended";
}

TEST_F(HostSearch, SearchesAreIndependent) {
  makeTree();
  dos::DirSearch files;
  dos::DirSearch dirs;
  Names fileNames;
  Names dirNames;
  dos::DosError fileResult = dos::firstDirEntry((dos("tree") + "\\*.txt").c_str(), 0, &files);
  dos::DosError dirResult = dos::firstDirEntry((dos("tree") + "\\*.*").c_str(), dos::kAttrDirectory, &dirs);
  while (fileResult == dos::kOk || dirResult == dos::kOk) {
    if (fileResult == dos::kOk) {
      fileNames.insert(files.name);
      fileResult = dos::nextDirEntry(&files);
    }
    if (dirResult == dos::kOk) {
      if (dirs.attributes & dos::kAttrDirectory) dirNames.insert(dirs.name);
      dirResult = dos::nextDirEntry(&dirs);
    }
  }
  EXPECT_EQ(fileNames, (Names{"alpha.txt", "Beta.TXT", "readonly.txt"}));
  EXPECT_EQ(dirNames, (Names{".", "..", "sub", ".hiddendir"}));
}

TEST_F(HostSearch, FoundEntriesCarryTheirAttributes) {
  makeTree();
  dos::DirSearch search;
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\sub").c_str(), dos::kAttrDirectory, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrDirectory);
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\pipe").c_str(), dos::kAttrSystem, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrSystem);
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\.hidden").c_str(), 0, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrArchive);
}

// The walk's search finds every entry, as the mask 63 does, with the
// attributes of each directory whole; of anything else its kind and name.
TEST_F(HostSearch, TheWalksSearchFindsEveryEntryAndWholeDirectories) {
  makeTree();
  std::map<std::string, uint8_t> found;
  dos::DirSearch search;
  for (dos::DosError r = dos::firstEntryForWalk((dos("tree") + "\\*.*").c_str(), &search); r == dos::kOk;
       r = dos::nextDirEntry(&search))
    found[search.name] = search.attributes;
  const std::map<std::string, uint8_t> expected{
      {".", dos::kAttrDirectory},
      {"..", dos::kAttrDirectory},
      {"sub", dos::kAttrDirectory},
      {".hiddendir", dos::kAttrDirectory},
      {"alpha.txt", dos::kAttrArchive},
      {"Beta.TXT", dos::kAttrArchive},
      {"noext", dos::kAttrArchive},
      {"b.c", dos::kAttrArchive},
      {"readonly.txt", dos::kAttrArchive},
      {".hidden", dos::kAttrArchive},
      {"pipe", dos::kAttrSystem},
      {"link", dos::kAttrSystem},
  };
  EXPECT_EQ(found, expected);
  dos::Counter counted = 0;
  EXPECT_EQ(dos::countDirEntries((dos("tree") + "\\*.*").c_str(), 0x3F, &counted), dos::kOk);
  EXPECT_EQ(counted, expected.size());

  // A mount point below a directory is a system directory here too.
  struct stat rootStat;
  struct stat procStat;
  if (stat("/", &rootStat) != 0 || stat("/proc", &procStat) != 0 || rootStat.st_dev == procStat.st_dev) return;
  bool sawProc = false;
  for (dos::DosError r = dos::firstEntryForWalk("C:\\*.*", &search); r == dos::kOk; r = dos::nextDirEntry(&search))
    if (std::string(search.name) == "proc") {
      sawProc = true;
      EXPECT_EQ(search.attributes & (dos::kAttrDirectory | dos::kAttrSystem), dos::kAttrDirectory | dos::kAttrSystem);
    }
  EXPECT_TRUE(sawProc);
}

// Bytes the process's heap holds in use right now.
size_t heapInUse() { return mallinfo2().uordblks; }

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A directory of 20,000 entries with long names (some 2.4 MB of names) is
// read through a buffer of fixed size: the search holds no copy of the
// directory while it goes, and still finds every entry once.
TEST_F(HostSearch, ADirectoryOfAnySizeCostsABoundedBuffer) {
  makeDir("big");
  const std::string padding(110, 'n');
  for (int i = 0; i < 20000; ++i) {
    const int fd = open(host("big/" + padding + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  start();
  const size_t before = heapInUse();
  dos::DirSearch search;
  dos::DosError result = dos::firstDirEntry((dos("big") + "\\*.*").c_str(), 0x3F, &search);
  size_t found = 0;
  size_t most = 0;
  while (result == dos::kOk) {
    ++found;
    if (found % 1000 == 0) most = std::max(most, heapInUse() - std::min(heapInUse(), before));
    result = dos::nextDirEntry(&search);
  }
  EXPECT_EQ(result, dos::kNoMoreFiles);
  EXPECT_EQ(found, 20002u) << "every entry, \".\" and \"..\" included";
  EXPECT_LT(most, 64u * 1024) << "bytes the search held beyond its start";
  dos::Counter counted = 0;
  EXPECT_EQ(dos::countDirEntries((dos("big") + "\\*.*").c_str(), 0x3F, &counted), dos::kOk);
  EXPECT_EQ(counted, 20002u);
}

// Searches open inside one another, deeper than the searches that may hold
// their directory open at once: each one, given up and taken again, goes on
// where it stood and finds every entry once, and the descriptors held stay
// few whatever the depth.
TEST_F(HostSearch, NestedSearchesGoOnWhereTheyStoodAtAnyDepth) {
  constexpr int kDepth = 40;
  std::string path = "deep";
  makeDir(path);
  for (int level = 0; level < kDepth; ++level) {
    for (int f = 0; f < 30; ++f) writeFile(path + "/file" + std::to_string(f));
    path += "/next";
    makeDir(path);
  }
  start();
  const int descriptorsBefore = openDescriptors();
  int mostDescriptors = 0;
  std::vector<std::string> levels;
  std::string dosPath = dos("deep");
  for (int level = 0; level <= kDepth; ++level) {
    levels.push_back(dosPath);
    dosPath += "\\next";
  }
  std::vector<dos::DirSearch> searches(levels.size());
  std::vector<Names> seen(levels.size());
  // Every level takes its first entry, and the next level is begun; then the
  // levels go on from the deepest up, each to its end.
  for (size_t level = 0; level < levels.size(); ++level) {
    ASSERT_EQ(dos::firstDirEntry((levels[level] + "\\*.*").c_str(), 0x3F, &searches[level]), dos::kOk) << level;
    seen[level].insert(searches[level].name);
    mostDescriptors = std::max(mostDescriptors, openDescriptors() - descriptorsBefore);
  }
  for (size_t level = levels.size(); level-- > 0;) {
    while (dos::nextDirEntry(&searches[level]) == dos::kOk)
      EXPECT_TRUE(seen[level].insert(searches[level].name).second) << "found twice at " << level << ": " << searches[level].name;
    const size_t expected = level + 1 < levels.size() ? 2 + 30 + 1 : 2;
    EXPECT_EQ(seen[level].size(), expected) << "level " << level;
  }
  EXPECT_LE(mostDescriptors, 16) << "descriptors held by searches at once";
  EXPECT_EQ(openDescriptors(), descriptorsBefore) << "every search over holds nothing";
}

}  // namespace

namespace {

// A search given up for deeper ones is taken again by its path: where that
// path names another directory by then, the search does not go on in it at
// a position that belonged to the first one (which would find some of the
// new directory's entries and silently miss the rest); it fails there with
// 3, path not found, which no one takes for the end of the directory.
TEST_F(HostSearch, ASearchTakenAgainGoesOnOnlyInTheDirectoryItBegan) {
  makeDir("a");
  for (int f = 0; f < 100; ++f) writeFile("a/old" + std::to_string(f));
  for (int level = 0; level < 20; ++level) {
    makeDir("other" + std::to_string(level));
    writeFile("other" + std::to_string(level) + "/f.txt");
    writeFile("other" + std::to_string(level) + "/g.txt");
  }
  start();
  dos::DirSearch first;
  Names seen;
  std::vector<dos::DirSearch> others;
  ASSERT_NO_FATAL_FAILURE(searchGivenUp(&first, &seen, &others));
  ASSERT_EQ(rename(host("a").c_str(), host("a.old").c_str()), 0);
  makeDir("a");
  for (int f = 0; f < 100; ++f) writeFile("a/new" + std::to_string(f));

  dos::DosError end = dos::kOk;
  while ((end = dos::nextDirEntry(&first)) == dos::kOk) seen.insert(first.name);
  EXPECT_EQ(end, dos::kPathNotFound);
  for (const std::string& name : seen) EXPECT_EQ(name.rfind("new", 0), std::string::npos) << name;
  for (dos::DirSearch& other : others)
    while (dos::nextDirEntry(&other) == dos::kOk) {}
}

// The same search, its directory moved away by another program and back a
// moment later: taken again once the directory is back, it goes on where it
// stood and finds every entry once. Moved away for good, it fails with 3.
TEST_F(HostSearch, ASearchTakenAgainWaitsForItsDirectoryToComeBack) {
  makeDir("a");
  for (int f = 0; f < 100; ++f) writeFile("a/f" + std::to_string(f));
  for (int level = 0; level < 20; ++level) {
    makeDir("other" + std::to_string(level));
    writeFile("other" + std::to_string(level) + "/f.txt");
  }
  start();
  for (const bool comesBack : {true, false}) {
    dos::DirSearch first;
    Names seen;
    std::vector<dos::DirSearch> others;
    ASSERT_NO_FATAL_FAILURE(searchGivenUp(&first, &seen, &others));
    ASSERT_EQ(rename(host("a").c_str(), host("a.away").c_str()), 0);
    std::thread mover([&] {
      if (!comesBack) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      rename(host("a.away").c_str(), host("a").c_str());
    });
    dos::DosError end = dos::kOk;
    while ((end = dos::nextDirEntry(&first)) == dos::kOk) EXPECT_TRUE(seen.insert(first.name).second) << first.name;
    mover.join();
    for (dos::DirSearch& other : others)
      while (dos::nextDirEntry(&other) == dos::kOk) {}
    if (comesBack) {
      EXPECT_EQ(end, dos::kNoMoreFiles);
      EXPECT_EQ(seen.size(), 102u) << "every entry, \".\" and \"..\" included";
    } else {
      EXPECT_EQ(end, dos::kPathNotFound);
      ASSERT_EQ(rename(host("a.away").c_str(), host("a").c_str()), 0);
    }
  }
}

}  // namespace
