// The directory search over a host directory: patterns, the attribute
// mask, "." and "..", the ends of a search, and searches side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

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
  const Names normal{"alpha.txt", "Beta.TXT", "noext", "b.c", "readonly.txt"};
  Names withDirs = normal;
  withDirs.insert({".", "..", "sub"});
  Names everything = withDirs;
  everything.insert({".hidden", ".hiddendir", "pipe", "link"});
  Names hiddenToo = normal;
  hiddenToo.insert(".hidden");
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
      {"*", {"noext"}},
      {"ALPHA.TXT", {"alpha.txt"}},
      {"al?ha.t*", {"alpha.txt"}},
      {"*.", {"noext"}},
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
  EXPECT_EQ(dirNames, (Names{".", "..", "sub"}));
}

TEST_F(HostSearch, FoundEntriesCarryTheirAttributes) {
  makeTree();
  dos::DirSearch search;
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\sub").c_str(), dos::kAttrDirectory, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrDirectory);
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\pipe").c_str(), dos::kAttrSystem, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrSystem);
  ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\.hidden").c_str(), dos::kAttrHidden, &search), dos::kOk);
  EXPECT_EQ(search.attributes, dos::kAttrHidden | dos::kAttrArchive);
}

}  // namespace
