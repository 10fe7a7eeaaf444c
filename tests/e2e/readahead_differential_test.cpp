// Reading ahead against the line-by-line run on random inputs: random
// trees through VELDIN, and random batch files that mix checks with a
// user's own lines through the interpreter alone, each run with reading
// ahead and with VELDIN_SEQUENTIAL=1, as an unprivileged user. Both runs
// must give the same command file, listing, screen, status and final tree.
// The seeds are fixed; a failure names its seed, and READAHEAD_SEED=N runs
// that seed alone (in the first shard of each test).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "seenrun.h"
#include "trees.h"

namespace {

using Seen = e2e::SeenRun;
using e2e::replaceAll;

// The programs run about ten times slower under a sanitizer: fewer seeds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kSeedsPerShard = 1;
#else
constexpr unsigned kSeedsPerShard = 4;
#endif
constexpr unsigned kShards = 4;

// The seeds of one shard, or the one asked for by READAHEAD_SEED.
std::vector<unsigned> seedsOf(unsigned shard, unsigned first) {
  if (const char* one = getenv("READAHEAD_SEED")) {
    if (shard != 0) return {};
    return {static_cast<unsigned>(std::strtoul(one, nullptr, 10))};
  }
  std::vector<unsigned> seeds;
  for (unsigned i = 0; i < kSeedsPerShard; ++i) seeds.push_back(first + shard * kSeedsPerShard + i);
  return seeds;
}

std::string replayHint(unsigned seed, const char* test) {
  return "seed " + std::to_string(seed) + " (replay: READAHEAD_SEED=" + std::to_string(seed) +
         " ctest -R '" + test + ".*/0$')";
}

// Draws from a fixed seed; the numbers depend on the engine alone, not on
// the library's distributions, so a seed means the same input everywhere.
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  unsigned below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(engine_() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) { return from[below(static_cast<unsigned>(from.size()))]; }

 private:
  std::mt19937 engine_;
};

// One entry of a tree, made in the order of the list: a directory before
// what it holds, a file before a hard link to it.
struct Entry {
  enum Kind { kDir, kFile, kFragmented, kFull, kSymlink, kHardLink } kind;
  std::string path;     // from the tree's top, '/' between names
  std::string content;  // a file's bytes; a link's target; the entry a hard link names
  mode_t mode = 0;      // set once everything is made; 0 leaves it as made
};

struct TreeShape {
  unsigned mostDirectories;  // the tree holds at most this many
  unsigned deepest;          // levels below the top
  unsigned widest;           // sub-directories of one directory at most
  bool madeTwice;            // made again for a second run: nothing whose pieces depend on the disk's chance
};

struct Tree {
  std::vector<Entry> entries;
  std::vector<std::string> plainDirs;   // directories whose path has no hostile name, the top ("") first
  std::vector<std::string> plainFiles;  // small files among them, mode left as made
  std::vector<std::string> fragmented;  // fragmented files among them
  std::vector<std::string> full;        // files of one full allocation unit among them
};

// A name no other in its directory has: hostile in one of many ways, or
// plain (lower-case letters and digits, which every view shows as they are).
std::string randomName(Random& random, unsigned serial, bool plain, bool directory) {
  const std::string n = std::to_string(serial);
  if (plain) return directory ? "d" + n : "f" + n + (random.chance(50) ? ".txt" : ".dat");
  const std::vector<std::string> hostile{
      "with blank" + n, " lead" + n, "trail" + n + " ", ".hid" + n, "..dots" + n, "end" + n + ".",
      "t~" + n, "~" + n, "a~7E" + n, "caf\xc3\xa9" + n, "\xff\xfe" + n, "\xe4\xb8\xad" + n,
      "semi;" + n, "per%" + n + "%", "eq=" + n, "star*" + n, "q?" + n, "amp&" + n, "tab\t" + n,
      "Upper" + n + ".DAT", std::string(240, 'l') + n, "x.y.z" + n, "many.dots." + n + ".txt"};
  return random.pick(hostile);
}

std::string fileContent(Random& random, unsigned serial, bool madeTwice) {
  const unsigned kind = random.below(10);
  if (kind == 0) return "";
  // Several allocation units written at once; where the tree is made twice
  // the disk could lay such a file down in pieces in one of the two.
  if (kind == 1 && !madeTwice) return std::string(4096 * (2 + random.below(3)) + random.below(100), 'm');
  std::string text;
  for (unsigned line = 0, lines = 1 + random.below(5); line < lines; ++line)
    text += "line " + std::to_string(line) + " of " + std::to_string(serial) + "\n";
  return text;
}

// Fills `dir` and, below it, sub-directories while the shape allows.
void fillDirectory(Random& random, const TreeShape& shape, Tree& tree, const std::string& dir, bool plain,
                   unsigned depth, unsigned& serial, unsigned& directories) {
  const std::string prefix = dir.empty() ? "" : dir + "/";
  if (plain) tree.plainDirs.push_back(dir);
  std::vector<std::string> files;
  for (unsigned f = 0, count = random.below(6); f < count; ++f) {
    const bool plainName = random.chance(50);
    const std::string path = prefix + randomName(random, serial++, plainName, false);
    Entry entry{Entry::kFile, path, fileContent(random, serial, shape.madeTwice)};
    if (random.chance(10)) entry.mode = random.pick(std::vector<mode_t>{0000, 0111, 0444});
    if (plain && plainName && entry.mode == 0 && entry.content.size() < 4096) tree.plainFiles.push_back(path);
    files.push_back(path);
    tree.entries.push_back(entry);
  }
  // Names that differ only in case, side by side.
  if (random.chance(15)) {
    const std::string n = std::to_string(serial++);
    for (const char* name : {"Case", "case", "CASE"})
      tree.entries.push_back({Entry::kFile, prefix + name + n + ".txt", std::string(name) + "\n"});
  }
  for (unsigned f = random.chance(50) ? 1 + random.below(2) : 0; f > 0; --f) {
    const std::string path = prefix + randomName(random, serial++, plain, false);
    tree.entries.push_back({Entry::kFragmented, path, ""});
    if (plain) tree.fragmented.push_back(path);
  }
  // A file that fills its one allocation unit, the next unit another
  // file's: whatever is added to it lies apart, and it is reported.
  if (plain && random.chance(30)) {
    const std::string path = prefix + "full" + std::to_string(serial++) + ".txt";
    tree.entries.push_back({Entry::kFull, path, ""});
    tree.full.push_back(path);
  }
  if (random.chance(25)) {
    const std::vector<std::string> targets{files.empty() ? "nowhere" : files.back().substr(prefix.size()), "..",
                                           "/etc", "nowhere", "loop" + std::to_string(serial)};
    tree.entries.push_back({Entry::kSymlink, prefix + "loop" + std::to_string(serial), random.pick(targets)});
    ++serial;
  }
  if (random.chance(20)) {
    std::vector<std::string> linkable;
    for (const Entry& e : tree.entries)
      if (e.kind == Entry::kFile || e.kind == Entry::kFragmented || e.kind == Entry::kFull)
        linkable.push_back(e.path);
    if (!linkable.empty())
      tree.entries.push_back({Entry::kHardLink, prefix + "hard" + std::to_string(serial++), random.pick(linkable)});
  }
  if (depth >= shape.deepest) return;
  // The levels near the top always branch, so that trees have some size.
  const unsigned count = depth < 2 ? 1 + random.below(shape.widest) : random.below(shape.widest + 1);
  for (unsigned d = 0; d < count; ++d) {
    if (directories >= shape.mostDirectories) return;
    ++directories;
    const bool plainName = random.chance(60);
    const std::string path = prefix + randomName(random, serial++, plainName, true);
    Entry entry{Entry::kDir, path, ""};
    if (random.chance(8)) entry.mode = random.pick(std::vector<mode_t>{0000, 0111, 0444, 0555});
    tree.entries.push_back(entry);
    fillDirectory(random, shape, tree, path, plain && plainName && entry.mode == 0, depth + 1, serial,
                  directories);
  }
}

Tree randomTree(Random& random, const TreeShape& shape) {
  Tree tree;
  unsigned serial = 0, directories = 1;
  fillDirectory(random, shape, tree, "", true, 0, serial, directories);
  return tree;
}

// One seed in eight adds a directory "big" at the top, of many more entries than a
// check examines one by one before it hands the rest to its workers; drawn
// from a second engine of its own, so that the rest of the tree is that of
// the seed alone.
bool hasLargeDirectory(unsigned seed) { return seed % 8 == 3; }

void addLargeDirectory(Tree& tree, unsigned seed, bool madeTwice) {
  Random random(seed * 7919u + 17u);
  tree.entries.push_back({Entry::kDir, "big", ""});
  tree.plainDirs.push_back("big");
  unsigned serial = 100000;
  for (unsigned f = 0, count = 2100 + random.below(600); f < count; ++f) {
    const bool plainName = random.chance(70);
    const std::string path = "big/" + randomName(random, serial++, plainName, false);
    Entry entry{Entry::kFile, path, fileContent(random, serial, madeTwice)};
    if (random.chance(5)) entry.mode = random.pick(std::vector<mode_t>{0000, 0111, 0444});
    if (plainName && entry.mode == 0 && entry.content.size() < 4096) tree.plainFiles.push_back(path);
    tree.entries.push_back(entry);
  }
  for (unsigned f = 0; f < 3; ++f) {
    const std::string path = "big/" + randomName(random, serial++, true, false);
    tree.entries.push_back({Entry::kFragmented, path, ""});
    tree.fragmented.push_back(path);
  }
  tree.entries.push_back({Entry::kDir, "big/sub", ""});
  tree.entries.push_back({Entry::kSymlink, "big/link", "sub"});
}

// Where the file's first allocation unit lies on the disk, or 0.
uint64_t firstUnitOnDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return 0;
  std::vector<char> buffer(sizeof(fiemap) + sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = ~0ULL;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 1;
  const bool read = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
  close(fd);
  return read ? map->fm_extents[0].fe_physical : 0;
}

// A file of one full allocation unit, and its filler in the unit right
// after it, so that whatever is added to the file lies apart in every
// tree made so: where another program took that unit first, it is tried
// again.
void makeFull(const std::string& path) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    e2e::writeInterleaved({path, path + ".fill"}, 1, 4096);
    const uint64_t at = firstUnitOnDisk(path);
    if (at != 0 && firstUnitOnDisk(path + ".fill") == at + 4096) return;
  }
}

// Makes the tree at `root`. A fragmented entry is made in place, or, where
// `store` holds fragmented files, is a hard link to one of them, so that
// two trees made alike hold the same pieces.
void makeTree(const Tree& tree, const std::string& root, const std::vector<std::string>& store) {
  std::vector<std::string> fragmented;
  unsigned next = 0;
  for (const Entry& e : tree.entries) {
    const std::string path = root + "/" + e.path;
    switch (e.kind) {
      case Entry::kDir:
        e2e::makeDir(path);
        break;
      case Entry::kFile:
        e2e::writeFile(path, e.content);
        break;
      case Entry::kFragmented:
        if (store.empty()) {
          e2e::writeFile(path, "");
          fragmented.push_back(path);
        } else {
          ASSERT_EQ(link(store[next++ % store.size()].c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
        }
        break;
      case Entry::kFull:
        makeFull(path);
        break;
      case Entry::kSymlink:
        ASSERT_EQ(symlink(e.content.c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
        break;
      case Entry::kHardLink:
        ASSERT_EQ(link((root + "/" + e.content).c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
        break;
    }
  }
  // Rewriting keeps each file's inode, and so its hard links.
  if (!fragmented.empty()) e2e::makeFragmented(fragmented);
  for (auto e = tree.entries.rbegin(); e != tree.entries.rend(); ++e)
    if (e->mode != 0) chmod((root + "/" + e->path).c_str(), e->mode);
}

// The names in a directory, sorted; none where it cannot be read.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file's bytes, or a word for why there are none.
std::string contentOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return access(path.c_str(), F_OK) == 0 ? "<unreadable>" : "<none>";
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  close(fd);
  return out;
}

// Every entry below `root`: its name, type, mode and content (a link's
// target), and for a file of several names in the tree the first of them.
std::vector<std::string> treeState(const std::string& root, const std::string& leftOut = "") {
  std::vector<std::string> out;
  std::map<std::pair<dev_t, ino_t>, std::string> firstName;
  std::function<void(const std::string&)> visit = [&](const std::string& rel) {
    for (const std::string& name : namesIn(root + rel)) {
      const std::string path = rel + "/" + name;
      if (path == leftOut) continue;
      struct stat st;
      if (lstat((root + path).c_str(), &st) != 0) continue;
      std::string facts = path + " mode " + std::to_string(st.st_mode);
      if (S_ISREG(st.st_mode)) {
        auto [at, isNew] = firstName.insert({{st.st_dev, st.st_ino}, path});
        facts += isNew ? " content " + contentOf(root + path) : " same file as " + at->second;
      } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink((root + path).c_str(), target, sizeof target);
        facts += " to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
      }
      out.push_back(facts);
      if (S_ISDIR(st.st_mode)) visit(path);
    }
  };
  visit("");
  return out;
}

// Opens every directory below `root` again, so that the tree can be
// removed by a user whom its modes keep out.
void openUp(const std::string& root) {
  for (const std::string& name : namesIn(root)) {
    const std::string path = root + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0755);
      openUp(path);
    }
  }
}

e2e::Environment environment(bool readAhead, const std::string& path = "") {
  e2e::Environment env = e2e::standardEnvironment();
  if (!path.empty()) env = e2e::withVariable(env, "PATH", path);
  return readAhead ? env : e2e::withVariable(env, "VELDIN_SEQUENTIAL", "1");
}

// Where a run's standard output goes.
enum class Output { kTerminal, kPipe, kFile, kAppendedFile, kNull };

// Runs the command with its output as asked; standard error follows what
// reached the file or the pipe.
e2e::RunResult runWith(const e2e::Command& command, const e2e::Environment& env, const std::string& cwd,
                       Output output, const std::string& outFile, std::string* screen) {
  e2e::RunResult r;
  switch (output) {
    case Output::kTerminal:
      r = e2e::runOnTerminal(command.program, command.args, env, cwd);
      *screen = r.output;
      return r;
    case Output::kPipe:
      r = e2e::runPiped(command.program, command.args, env, cwd);
      *screen = r.output + "[standard error]\n" + r.errors;
      return r;
    case Output::kFile:
    case Output::kAppendedFile:
      r = e2e::runToFile(command.program, command.args, env, cwd, outFile, output == Output::kAppendedFile);
      *screen = "[standard error]\n" + r.errors;
      return r;
    case Output::kNull:
      r = e2e::runToFile(command.program, command.args, env, cwd, "/dev/null");
      *screen = "[standard error]\n" + r.errors;
      return r;
  }
  return r;
}

// Long contents shortened, so that a failure shows where two runs part.
std::string shortened(const std::string& text) {
  return text.size() <= 400 ? text : text.substr(0, 300) + "...(" + std::to_string(text.size()) + " bytes)";
}

// Empty where the two are the same; else the lines where they first part,
// with a few before them.
std::string whereTheyPart(const std::vector<std::string>& one, const std::vector<std::string>& other) {
  if (one == other) return "";
  size_t at = 0;
  while (at < one.size() && at < other.size() && one[at] == other[at]) ++at;
  std::string out = "first difference at line " + std::to_string(at + 1) + "\n";
  for (size_t i = at >= 3 ? at - 3 : 0; i < at; ++i) out += "    " + shortened(one[i]) + "\n";
  out += "  < " + (at < one.size() ? shortened(one[at]) : "(ends)") + "\n";
  out += "  > " + (at < other.size() ? shortened(other[at]) : "(ends)") + "\n";
  return out;
}

std::string whereTheyPart(const std::string& one, const std::string& other) {
  return whereTheyPart(e2e::lines(one), e2e::lines(other));
}

// Both runs show the same status, command file, listing, screen and tree;
// `<` is the run with reading ahead, `>` the one line by line.
void expectSameRuns(const Seen& ahead, const Seen& lineByLine, const std::vector<std::string>& treeAhead,
                    const std::vector<std::string>& treeLineByLine) {
  EXPECT_EQ(ahead.status, lineByLine.status) << "status, reading ahead and line by line";
  EXPECT_EQ(whereTheyPart(ahead.commandFile, lineByLine.commandFile), "") << "the command file";
  EXPECT_EQ(whereTheyPart(ahead.listing, lineByLine.listing), "") << "the listing";
  EXPECT_EQ(whereTheyPart(ahead.screen, lineByLine.screen), "") << "the screen";
  EXPECT_EQ(whereTheyPart(treeAhead, treeLineByLine), "") << "the final tree";
}

// ---------------------------------------------------------------------------
// VELDIN over random trees. A run leaves the tree as it was, so both runs
// are over the same tree, whose fragmented files are its own.

class RandomTrees : public ::testing::TestWithParam<unsigned> {
 protected:
  void runSeed(unsigned seed);
};

void RandomTrees::runSeed(unsigned seed) {
  SCOPED_TRACE(replayHint(seed, "RandomTrees"));
  Random random(seed);
  e2e::TempDir top{e2e::extentMapBase()};
  const std::string tree = top / "tree", kept = top / "kept";
  e2e::makeDir(tree);
  e2e::makeDir(kept);
  Tree shape = randomTree(random, {8 + random.below(40), 2 + random.below(3), 2 + random.below(3), false});
  if (hasLargeDirectory(seed)) addLargeDirectory(shape, seed, false);
  makeTree(shape, tree, {});
  if (std::string why = e2e::whyNotUnprivileged(top.path()); !why.empty()) GTEST_SKIP() << why;

  std::vector<std::string> args =
      random.pick(std::vector<std::vector<std::string>>{{}, {}, {"/rs-"}, {"*.DAT"}, {"/fc-"}, {"*.txt"}});
  args.push_back("/fo" + e2e::dosPath(kept + "/CMD.BAT"));
  args.push_back("/co" + e2e::dosPath(kept + "/LST.CHK"));
  const Output output = random.pick(std::vector<Output>{Output::kTerminal, Output::kTerminal, Output::kPipe,
                                                        Output::kFile, Output::kNull});
  // A file of the run's own in the top directory, checked at the first
  // line, before it outgrows one allocation unit.
  const std::string outFile = tree + "/out.txt";
  const bool readAheadFirst = seed % 2 == 1;
  const std::vector<std::string> before = treeState(tree, "/out.txt");

  Seen seen[2];
  std::vector<std::string> after[2];
  for (const bool readAhead : {readAheadFirst, !readAheadFirst}) {
    std::string screen;
    const e2e::RunResult r = runWith(e2e::unprivileged(e2e::program("veldin"), args), environment(readAhead), tree,
                                     output, outFile, &screen);
    if (output == Output::kFile) screen = contentOf(outFile) + screen;
    seen[readAhead] = e2e::normalized({contentOf(kept + "/CMD.BAT"), contentOf(kept + "/LST.CHK"), screen, r.status});
    unlink((kept + "/CMD.BAT").c_str());
    unlink((kept + "/LST.CHK").c_str());
    after[readAhead] = treeState(tree, "/out.txt");
  }
  expectSameRuns(seen[1], seen[0], after[1], after[0]);
  EXPECT_EQ(whereTheyPart(after[0], before), "") << "a run changed the tree";
  if (output != Output::kNull) {
    EXPECT_NE(seen[0].screen.find("count = "), std::string::npos) << seen[0].screen;
  }
  openUp(top.path());
}

TEST_P(RandomTrees, ReadingAheadGivesTheBytesOfTheLineByLineRun) {
  for (const unsigned seed : seedsOf(GetParam(), 1000)) runSeed(seed);
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomTrees, ::testing::Range(0u, kShards));

// ---------------------------------------------------------------------------
// Random batch files through the interpreter: the checks of a command file
// VELDIN wrote for the tree, with a user's own lines between them. The
// lines change the tree, so each run has a fresh tree made alike, in a
// directory of a name as long as the other's.

// Programs a batch file of a user's may run, each as DOS has it, the
// backslashes of its names turned into the host's slashes.
const char* const kUserPrograms[][2] = {
    {"copy", "exec cp -- \"$(h \"$1\")\" \"$(h \"$2\")\""},
    {"del", "exec rm -- \"$(h \"$1\")\""},
    {"ren", "s=$(h \"$1\"); exec mv -- \"$s\" \"$(dirname -- \"$s\")/$2\""},
    {"move", "exec mv -- \"$(h \"$1\")\" \"$(h \"$2\")\""},
    {"md", "exec mkdir -- \"$(h \"$1\")\""},
    {"rd", "exec rmdir -- \"$(h \"$1\")\""},
};

class RandomBatches : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    e2e::makeDir(bin);
    for (const auto& [name, body] : kUserPrograms) {
      const std::string script = bin + "/" + name;
      // Input from nowhere: on a terminal rm and mv would ask whether a
      // file of mode 444 is to go, and wait for an answer.
      e2e::writeFile(script, std::string("#!/bin/sh\nexec </dev/null\nh() { printf '%s' \"$1\" | tr '\\\\' /; }\n") + body + "\n");
      ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    // Fragmented files that every tree links to, so that two trees made
    // alike hold the same pieces; one may be read by nobody.
    e2e::makeDir(top / "store");
    for (int f = 0; f < 8; ++f) store.push_back(top / ("store/frag" + std::to_string(f) + ".dat"));
    if (std::string why = e2e::makeFragmented(store); !why.empty()) std::cerr << "no fragmented files: " << why << "\n";
    chmod(store.back().c_str(), 0000);
    chmod(store[store.size() - 2].c_str(), 0444);
  }
  void runSeed(unsigned seed);

  e2e::TempDir top{e2e::extentMapBase()};
  const std::string bin = top / "bin";
  std::vector<std::string> store;
};

// What the batch's lines are made of, kept as they are added.
struct BatchWriter {
  Random& random;
  std::vector<std::string> dirs;        // DOS paths from the root ("t\d1"), believed present
  std::vector<std::string> files;       // small files, believed present
  std::vector<std::string> full;        // files of one full unit, that grow into a second piece; never
                                        // copied, since how a copy of two units lies is the disk's chance
  std::vector<std::string> fragmented;  // fragmented files, believed present
  std::vector<std::string> made;        // directories made by md, believed empty
  std::string listing;                  // the kept listing's DOS name
  std::string batchName;                // the batch file's name, as it appends to itself
  bool outputInTree;                    // standard output is a file of the tree: little goes there
  bool echoOn = true;
  unsigned serial = 0;
  unsigned otherListings = 0;           // checks appended to a listing in the tree so far
  size_t outputBudget = 2500;           // bytes to standard output at most when `outputInTree`
  std::string text;
  std::string touched;                  // the directory the last line changed, if one

  void add(const std::string& line, size_t toOutput = 0) {
    if (outputInTree) {
      const size_t cost = toOutput + (echoOn && (line.empty() || line[0] != '@') ? line.size() + 60 : 0);
      if (cost > outputBudget) return;
      outputBudget -= cost;
    }
    text += line + "\r\n";
  }

  std::string quiet() { return random.chance(30) ? "@" : ""; }
  std::string fresh(const char* stem) { return stem + std::to_string(serial++); }
  std::string dir() { return random.pick(dirs); }
  static std::string in(const std::string& dir, const std::string& name) { return dir + "\\" + name; }

  void forget(std::vector<std::string>& from, const std::string& what) {
    for (auto at = from.begin(); at != from.end(); ++at)
      if (*at == what) {
        from.erase(at);
        return;
      }
  }
  // A directory gone or renamed: nothing believed below it is.
  void forgetBelow(const std::string& gone) {
    for (auto* list : {&dirs, &files, &full, &fragmented, &made})
      for (size_t i = list->size(); i-- > 0;)
        if ((*list)[i] == gone || (*list)[i].rfind(gone + "\\", 0) == 0) list->erase(list->begin() + i);
  }

  static std::string dirOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

  void check(const std::string& dir) { add(quiet() + "chkdsk " + dir + "\\*.* >> " + listing); }

  // A line of the user's own and, often, a check soon after it of the
  // directory it changed, where a check read ahead of the line would be
  // stale.
  void userLines(unsigned count) {
    for (; count > 0; --count) {
      touched.clear();
      userLine();
      if (touched.empty() || !random.chance(60)) continue;
      if (random.chance(40)) add(random.chance(50) ? quiet() + "rem " + fresh("between ") : "");
      check(touched);
    }
  }

  // One line of the user's own, most of them changing what a check ahead
  // of it would see.
  void userLine() {
    const std::string q = quiet();
    switch (random.below(17)) {
      case 0:
      case 1:
        if (!files.empty() || !full.empty()) {
          const std::string file = full.empty() || (!files.empty() && random.chance(50)) ? random.pick(files)
                                                                                       : random.pick(full);
          touched = dirOf(file);
          return add(q + "echo more " + fresh("") + " >> " + file);
        }
        [[fallthrough]];
      case 2: {
        const std::string file = in(dir(), fresh("e") + ".txt");
        files.push_back(file);
        touched = dirOf(file);
        return add(q + "echo new " + fresh("") + (random.chance(50) ? " > " : " >> ") + file);
      }
      case 3:
        if (!files.empty()) {
          const std::string copy = in(dir(), fresh("c") + ".txt");
          add(q + "copy " + random.pick(files) + " " + copy);
          touched = dirOf(copy);
          return files.push_back(copy);
        }
        return;
      case 4:
      case 5:
        if (!fragmented.empty()) {
          const std::string file = random.pick(fragmented);
          const std::string name = fresh("r") + ".dat";
          forget(fragmented, file);
          fragmented.push_back(file.substr(0, file.rfind('\\') + 1) + name);
          touched = dirOf(file);
          return add(q + "ren " + file + " " + name);
        }
        return;
      case 6:
        if (!fragmented.empty()) {
          const std::string file = random.pick(fragmented);
          forget(fragmented, file);
          touched = dirOf(file);
          return add(q + "del " + file);
        }
        return;
      case 7:
        if (!fragmented.empty()) {
          const std::string file = random.pick(fragmented), to = dir();
          forget(fragmented, file);
          fragmented.push_back(in(to, file.substr(file.rfind('\\') + 1)));
          touched = random.chance(50) ? to : dirOf(file);
          return add(q + "move " + file + " " + to);
        }
        return;
      case 8:
        if (!files.empty()) {
          const std::string file = random.pick(files);
          forget(files, file);
          touched = dirOf(file);
          return add(q + "del " + file);
        }
        return;
      case 9: {
        const std::string made_ = in(dir(), fresh("m"));
        made.push_back(made_);
        dirs.push_back(made_);
        add(q + "md " + made_);
        if (random.chance(50)) check(made_);
        return;
      }
      case 10:
        if (!made.empty() && random.chance(70)) {
          const std::string gone = random.pick(made);
          forgetBelow(gone);
          touched = random.chance(50) ? gone : dirOf(gone);
          return add(q + "rd " + gone);
        }
        if (dirs.size() > 2) {
          // A directory of the tree, renamed: its later checks find nothing.
          const std::string from = dirs[1 + random.below(static_cast<unsigned>(dirs.size() - 1))];
          const std::string name = fresh("n");
          forgetBelow(from);
          dirs.push_back(from.substr(0, from.rfind('\\') + 1) + name);
          touched = random.chance(50) ? from : dirs.back();
          return add(q + "ren " + from + " " + name);
        }
        return;
      case 11: {
        // Lines the batch file appends to itself, run after its last line.
        const std::string what = random.pick(std::vector<std::string>{
            "rem appended", "echo appended " + fresh(""), "chkdsk " + dir() + "\\*.*"});
        return add(q + "echo " + what + " >> " + batchName, what.rfind("rem", 0) == 0 ? 0 : 700);
      }
      case 12:
        return add(random.chance(50) ? q + "rem " + fresh("note ") : "");
      case 13:
        return add(q + "echo " + fresh("note ") + " >> " + listing);
      case 14:
        return add(q + "echo " + fresh("on screen "), 20);
      case 15:
        if (random.chance(50)) return add(q + "nosuchprogram " + fresh("arg"));
        // A second listing in the tree, kept within one allocation unit.
        if (otherListings++ < 2) add(q + "chkdsk " + dir() + "\\*.* >> " + in(dir(), "other.chk"));
        return;
      case 16:
        if (outputInTree) return;
        if (random.chance(50)) {
          echoOn = !echoOn;
          return add(std::string("@echo ") + (echoOn ? "on" : "off"));
        }
        return add(q + "chkdsk " + dir() + "\\*.*");
    }
  }
};

void RandomBatches::runSeed(unsigned seed) {
  SCOPED_TRACE(replayHint(seed, "RandomBatches"));
  Random random(seed);
  e2e::TempDir runs{top.path()};
  const std::string roots[2] = {runs / "pass-one", runs / "pass-two"};
  Tree shape = randomTree(random, {8 + random.below(30), 2 + random.below(2), 2 + random.below(3), true});
  if (hasLargeDirectory(seed)) addLargeDirectory(shape, seed, true);
  for (const std::string& root : roots) {
    e2e::makeDir(root);
    e2e::makeDir(root + "/t");
    makeTree(shape, root + "/t", store);
  }
  // The checks as VELDIN writes them, read from the first tree by root.
  const std::string kept = runs / "CMD.BAT";
  e2e::runPiped(e2e::program("veldin"), {"t", "/ck-", "/fo" + e2e::dosPath(kept)}, environment(false), roots[0]);
  std::vector<std::vector<std::string>> groups;  // each directory's lines
  for (const std::string& line : e2e::lines(contentOf(kept))) {
    if (line.rfind("echo #", 0) == 0 && line.find(" >> ") == std::string::npos) groups.emplace_back();
    if (!groups.empty()) groups.back().push_back(line.substr(0, line.find(" >> ")));
  }
  ASSERT_FALSE(groups.empty()) << contentOf(kept);

  const Output output = random.pick(std::vector<Output>{Output::kTerminal, Output::kTerminal, Output::kPipe,
                                                        Output::kFile, Output::kAppendedFile, Output::kNull});
  const bool outputInTree = output == Output::kFile || output == Output::kAppendedFile;
  std::vector<std::string> plainDirs;
  for (const std::string& d : shape.plainDirs) plainDirs.push_back("t" + std::string(d.empty() ? "" : "\\") + d);
  for (std::string& d : plainDirs) std::replace(d.begin(), d.end(), '/', '\\');
  auto dos = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "t\\" + path;
  };
  BatchWriter batch{random, plainDirs, {}, {}, {}, {}, "L.CHK", "JOB.BAT", outputInTree, true, 0, 0, 2500, "", ""};
  for (const std::string& f : shape.plainFiles) batch.files.push_back(dos(f));
  for (const std::string& f : shape.full) batch.full.push_back(dos(f));
  for (const std::string& f : shape.fragmented) batch.fragmented.push_back(dos(f));
  if (random.chance(50)) batch.listing = e2e::dosPath(roots[0] + "/L.CHK");
  if (random.chance(30)) batch.batchName = e2e::dosPath(roots[0] + "/JOB.BAT");
  // Standard output to a file of the tree, an existing one when appended.
  std::string outFile = "/t/" + (shape.plainDirs.size() > 1 ? random.pick(shape.plainDirs) + "/" : "") + "out.txt";
  if (output == Output::kAppendedFile && !shape.full.empty()) outFile = "/t/" + random.pick(shape.full);
  else if (output == Output::kAppendedFile && !shape.plainFiles.empty()) outFile = "/t/" + random.pick(shape.plainFiles);
  replaceAll(&outFile, "//", "/");

  if (random.chance(70) || outputInTree) {
    batch.echoOn = false;
    batch.text += "@echo off\r\n";
  }
  batch.add("echo initialize > " + batch.listing);
  const unsigned rounds = 1 + random.below(3);
  for (unsigned round = 0; round < rounds; ++round) {
    for (const std::vector<std::string>& group : groups) {
      batch.userLines(random.chance(50) ? 1 + random.below(3) : 0);
      if (!outputInTree) batch.add(group[0], 300);
      for (size_t i = 1; i < group.size(); ++i) batch.add(group[i] + " >> " + batch.listing);
      if (random.chance(15)) batch.check(random.pick(batch.dirs));
    }
  }
  batch.userLines(random.below(4));

  for (int pass = 0; pass < 2; ++pass) {
    std::string text = batch.text;
    replaceAll(&text, "pass-one", pass == 0 ? "pass-one" : "pass-two");
    e2e::writeFile(roots[pass] + "/JOB.BAT", text);
  }
  if (std::string why = e2e::whyNotUnprivileged(top.path()); !why.empty()) GTEST_SKIP() << why;

  const bool readAheadFirst = seed % 2 == 1;
  Seen seen[2];
  std::vector<std::string> after[2];
  for (int pass = 0; pass < 2; ++pass) {
    const bool readAhead = pass == 0 ? readAheadFirst : !readAheadFirst;
    const std::string& root = roots[pass];
    std::string screen;
    const e2e::RunResult r =
        runWith(e2e::unprivileged(e2e::program("cmdproc"), {"/c", "JOB.BAT"}),
                environment(readAhead, bin + ":/usr/local/bin:/usr/bin:/bin"), root, output, root + outFile, &screen);
    Seen s{contentOf(root + "/JOB.BAT"), e2e::withoutVolumeFigures(contentOf(root + "/L.CHK")), screen, r.status};
    after[readAhead] = treeState(root);
    for (std::string* text : {&s.commandFile, &s.listing, &s.screen}) {
      replaceAll(text, "pass-one", "pass-<n>");
      replaceAll(text, "pass-two", "pass-<n>");
    }
    s.screen = e2e::withoutVolumeFigures(s.screen);
    for (std::string& line : after[readAhead]) {
      replaceAll(&line, "pass-one", "pass-<n>");
      replaceAll(&line, "pass-two", "pass-<n>");
      // The checker's reports in files of the tree hold volume figures.
      if (line.find(" content ") != std::string::npos && line.find(" available ") != std::string::npos)
        line = line.substr(0, line.find(" content ")) + " content " + e2e::withoutVolumeFigures(line.substr(line.find(" content ") + 9));
    }
    seen[readAhead] = s;
  }
  expectSameRuns(seen[1], seen[0], after[1], after[0]);
  openUp(runs.path());
}

TEST_P(RandomBatches, ReadingAheadGivesTheBytesOfTheLineByLineRun) {
  for (const unsigned seed : seedsOf(GetParam(), 2000)) runSeed(seed);
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomBatches, ::testing::Range(0u, kShards));

}  // namespace
