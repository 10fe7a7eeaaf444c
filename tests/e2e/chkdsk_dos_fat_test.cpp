// The DOS checker's FAT code, built for the host, on FAT12, FAT16 and FAT32
// images made with mkfs.fat and filled with mtools, deleted files leaving
// the holes that later files are split across: every file and directory it
// finds, and the cluster chain and piece count it reads for each, against
// mdir's list and mshowfat's chains. Here the volume's sectors come from the
// image file. Skipped where mkfs.fat or mtools are missing (failed instead
// when DOS_TESTS_REQUIRED is set, as in CI).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../casename.h"
#include "fat.h"
#include "harness.h"

namespace fatdisk {

// An image file; a read of a sector in `failing` fails, as a bad disk's would.
struct SectorSource {
  int fd = -1;
  std::set<uint32_t> failing;
};

bool readSector(const SectorSource& source, uint32_t sector, uint8_t* buffer) {
  if (source.failing.count(sector) != 0) return false;
  const off_t at = static_cast<off_t>(sector) * kSectorBytes;
  return pread(source.fd, buffer, kSectorBytes, at) == kSectorBytes;
}

}  // namespace fatdisk

namespace {

using Chain = std::vector<uint32_t>;

const e2e::Environment kToolEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "MTOOLS_SKIP_CHECK=1"};

std::string toolPath(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return "";
}

// Why the images cannot be made here; empty when they can.
std::string missingTools() {
  for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mmd", "mdir", "mshowfat"})
    if (toolPath(tool).empty())
      return std::string(tool) + " is not installed (apt install " +
             (std::string(tool) == "mkfs.fat" ? "dosfstools" : "mtools") + ")";
  return "";
}

// The clusters of mshowfat's "<3-5><9>", in chain order.
Chain parseChain(const std::string& text) {
  Chain chain;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    const std::string range = text.substr(at + 1, end - at - 1);
    if (range.empty()) continue;
    const size_t dash = range.find('-');
    const uint32_t first = static_cast<uint32_t>(std::stoul(range.substr(0, dash)));
    const uint32_t last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(range.substr(dash + 1)));
    for (uint32_t cluster = first; cluster <= last; ++cluster) chain.push_back(cluster);
  }
  return chain;
}

size_t runsOf(const Chain& chain) {
  size_t runs = 0;
  for (size_t i = 0; i < chain.size(); ++i)
    if (i == 0 || chain[i] != chain[i - 1] + 1) ++runs;
  return runs;
}

// What the FAT code finds: every file and directory below the root by its
// 8.3 path ("::/SUB/A.DAT", as mtools names it), and its first cluster.
struct Found {
  std::map<std::string, uint32_t> files;
  std::map<std::string, uint32_t> directories;
};

std::string entryName(const fatdisk::DirEntry& entry) {
  std::string name;
  for (int i = 0; i < 8 && entry.name[i] != ' '; ++i) name += entry.name[i];
  if (entry.name[8] != ' ') name += '.';
  for (int i = 8; i < 11 && entry.name[i] != ' '; ++i) name += entry.name[i];
  return name;
}

void walk(fatdisk::Volume& volume, fatdisk::DirReader& reader, const std::string& path, Found& found) {
  constexpr uint8_t kVolumeLabel = 0x08;
  constexpr uint8_t kDirectory = 0x10;
  fatdisk::DirEntry entry;
  std::vector<std::pair<std::string, uint32_t>> below;
  while (fatdisk::nextEntry(volume, &reader, &entry)) {
    if ((entry.attributes & kVolumeLabel) != 0 || entry.name[0] == '.') continue;
    const std::string name = path + "/" + entryName(entry);
    const uint32_t cluster = fatdisk::firstCluster(volume, entry);
    if ((entry.attributes & kDirectory) != 0) {
      found.directories[name] = cluster;
      below.emplace_back(name, cluster);
    } else {
      found.files[name] = cluster;
    }
  }
  EXPECT_FALSE(reader.failed) << path;
  for (const auto& [name, cluster] : below) {
    fatdisk::DirReader inner;
    fatdisk::startDirectory(cluster, &inner);
    walk(volume, inner, name, found);
  }
}

// The chain the FAT code reads from `cluster` on.
Chain chainFrom(fatdisk::Volume& volume, uint32_t cluster) {
  Chain chain;
  while (fatdisk::isDataCluster(volume, cluster) && chain.size() <= volume.boot.clusterCount) {
    chain.push_back(cluster);
    cluster = fatdisk::nextCluster(volume, cluster);
  }
  return chain;
}

struct FatCase {
  const char* name;
  int bits;                          // the FAT's width that mkfs.fat is asked for
  std::vector<std::string> format;   // mkfs.fat's options before the image
  unsigned kilobytes;                // the image's size
  unsigned leadingClusters;          // taken by a first file, so that later
                                     // clusters are numbered beyond it
};

const FatCase kFatCases[] = {
    {"FAT12 floppy", 12, {"-F", "12"}, 1440, 0},
    {"FAT16 2 sectors a cluster", 16, {"-F", "16", "-s", "2"}, 16384, 0},
    // Clusters beyond 65535 need the high half of the first-cluster field.
    {"FAT32 with clusters beyond 65535", 32, {"-F", "32", "-s", "1"}, 49152, 66000},
};

class FatImage : public testing::TestWithParam<FatCase> {
 protected:
  void SetUp() override {
    if (std::string why = missingTools(); !why.empty()) {
      if (std::getenv("DOS_TESTS_REQUIRED") != nullptr) FAIL() << why;
      GTEST_SKIP() << why;
    }
    const FatCase& c = GetParam();
    image_ = dir_ / "fat.img";
    std::vector<std::string> args = c.format;
    args.insert(args.end(), {"-C", image_, std::to_string(c.kilobytes)});
    ASSERT_NO_FATAL_FAILURE(tool("mkfs.fat", args));
    if (c.leadingClusters != 0) {
      ASSERT_NO_FATAL_FAILURE(copy(c.leadingClusters * 512u, "::/LEAD.DAT"));
    }
    ASSERT_NO_FATAL_FAILURE(fill());
    source_.fd = open(image_.c_str(), O_RDONLY);
    ASSERT_GE(source_.fd, 0);
  }
  void TearDown() override {
    if (source_.fd >= 0) close(source_.fd);
  }

  void tool(const std::string& name, const std::vector<std::string>& args, std::string* output = nullptr) {
    const e2e::RunResult run = e2e::runPiped(toolPath(name), args, kToolEnvironment, dir_.path());
    ASSERT_EQ(run.status, 0) << name << ": " << run.errors << run.output;
    if (output != nullptr) *output = run.output;
  }

  // A file of `bytes` distinct bytes copied to `target` on the image.
  void copy(unsigned bytes, const std::string& target) {
    std::string content(bytes, '\0');
    for (unsigned i = 0; i < bytes; ++i) content[i] = static_cast<char>(i * 7 + target.size());
    e2e::writeFile(dir_ / "data", content);
    tool("mcopy", {"-i", image_, dir_ / "data", target});
  }

  // Files copied in turn into three directories, the volume filled but a
  // little, every other file of two directories deleted, then files bigger
  // than each hole, which only the holes and the little left have room
  // for; a directory of many (empty) files grows across clusters between
  // them; a long name among them. (On FAT32 mtools goes on from its last
  // allocation and comes to the holes only past the volume's end.)
  void fill() {
    tool("mmd", {"-i", image_, "::/SUB", "::/SUB/DEEP", "::/MANY"});
    const std::vector<std::string> dirs = {"::", "::/SUB", "::/SUB/DEEP"};
    for (int round = 0; round < 20; ++round)
      for (const std::string& d : dirs) copy(round % 2 == 1 ? 4000 : 6000, d + "/F" + std::to_string(round) + ".DAT");
    constexpr unsigned kLeftFree = 8 * 1024;
    copy(freeBytes() - kLeftFree, "::/FILLER.DAT");
    for (int round = 1; round < 20; round += 2)
      tool("mdel", {"-i", image_, "::/F" + std::to_string(round) + ".DAT", "::/SUB/DEEP/F" + std::to_string(round) + ".DAT"});
    for (int i = 0; i < 40; ++i) {
      copy(0, "::/MANY/M" + std::to_string(i) + ".TXT");
      if (i % 20 == 0) copy(20000, "::/SUB/BIG" + std::to_string(i) + ".DAT");
    }
    copy(5000, "::/SUB/A file with a long name.text");
    copy(20000, "::/SUB/DEEP/LAST.DAT");
  }

  // mshowfat's chain for a file or directory of the image.
  Chain mtoolsChain(const std::string& path) {
    std::string output;
    tool("mshowfat", {"-i", image_, path}, &output);
    return parseChain(output);
  }

  unsigned freeBytes() {
    std::string output;
    tool("mdir", {"-i", image_, "::/"}, &output);
    const size_t line = output.rfind('\n', output.find("bytes free"));
    std::string digits;
    for (size_t at = line + 1; at < output.find("bytes free"); ++at)
      if (output[at] >= '0' && output[at] <= '9') digits += output[at];
    return static_cast<unsigned>(std::stoul(digits));
  }

  size_t mtoolsFileCount() {
    std::string output;
    tool("mdir", {"-/", "-b", "-i", image_, "::/"}, &output);
    size_t files = 0;
    size_t start = 0;
    for (size_t end = output.find('\n'); end != std::string::npos; start = end + 1, end = output.find('\n', start))
      if (end > start && output[end - 1] != '/') ++files;
    return files;
  }

  e2e::TempDir dir_;
  std::string image_;
  fatdisk::SectorSource source_;
};

TEST_P(FatImage, FilesAndChainsAreMtools) {
  fatdisk::Volume volume;
  ASSERT_TRUE(fatdisk::openVolume(source_, &volume));
  EXPECT_EQ(volume.fatBits, GetParam().bits);

  Found found;
  fatdisk::DirReader root;
  fatdisk::startRoot(volume, &root);
  walk(volume, root, "::", found);
  EXPECT_EQ(found.files.size(), mtoolsFileCount());
  EXPECT_EQ(found.directories.size(), 3u);

  size_t fragmented = 0;
  for (const auto& [path, cluster] : found.files) {
    const Chain expected = mtoolsChain(path);
    EXPECT_EQ(chainFrom(volume, cluster), expected) << path;
    uint32_t pieces = 0;
    EXPECT_TRUE(fatdisk::chainPieces(volume, cluster, &pieces)) << path;
    EXPECT_EQ(pieces, runsOf(expected)) << path;
    if (pieces > 1) ++fragmented;
  }
  EXPECT_GE(fragmented, 3u) << "the fill left too few files in pieces to tell anything";
  for (const auto& [path, cluster] : found.directories) EXPECT_EQ(chainFrom(volume, cluster), mtoolsChain(path)) << path;
  EXPECT_GT(runsOf(mtoolsChain("::/MANY")), 1u) << "the directory of many entries lies in one piece";
  if (GetParam().bits == 32) {
    EXPECT_GT(found.files.at("::/SUB/DEEP/LAST.DAT"), 0xFFFFu);
  }
}

// A sector that cannot be read never passes for the end of a directory or
// of a chain.
TEST_P(FatImage, AReadErrorIsNoEnd) {
  fatdisk::Volume volume;
  ASSERT_TRUE(fatdisk::openVolume(source_, &volume));
  const Chain many = mtoolsChain("::/MANY");
  ASSERT_GT(many.size(), 1u);

  // The second cluster of \MANY cannot be read.
  fatdisk::SectorSource failing = source_;
  failing.failing.insert(volume.boot.firstDataSector + (many[1] - 2) * volume.boot.sectorsPerCluster);
  fatdisk::Volume bad;
  ASSERT_TRUE(fatdisk::openVolume(failing, &bad));
  fatdisk::DirReader reader;
  fatdisk::startDirectory(many[0], &reader);
  fatdisk::DirEntry entry;
  int entries = 0;
  while (fatdisk::nextEntry(bad, &reader, &entry)) ++entries;
  EXPECT_TRUE(reader.failed);
  EXPECT_LT(entries, 42);

  // No sector of the FAT can be read: a chain of more than one cluster
  // cannot be followed.
  for (uint32_t s = 0; s < volume.boot.sectorsPerFat; ++s) failing.failing.insert(volume.boot.reservedSectors + s);
  ASSERT_TRUE(fatdisk::openVolume(failing, &bad));
  uint32_t pieces = 0;
  EXPECT_FALSE(fatdisk::chainPieces(bad, many[0], &pieces));
  fatdisk::startDirectory(many[0], &reader);
  while (fatdisk::nextEntry(bad, &reader, &entry)) {
  }
  EXPECT_TRUE(reader.failed);
}

INSTANTIATE_TEST_SUITE_P(Images, FatImage, testing::ValuesIn(kFatCases),
                         [](const testing::TestParamInfo<FatCase>& info) {
                           return testnames::caseName(info.index, info.param.name);
                         });

}  // namespace
