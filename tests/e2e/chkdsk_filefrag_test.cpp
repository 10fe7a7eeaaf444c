// The checker's piece counts against filefrag's on small loop-mounted xfs
// and btrfs images (btrfs with compression on): a sparse file whose two data
// extents lie side by side on disk across a hole, a compressed file, two
// files written interleaved. Skipped with the reason where an image cannot
// be made or mounted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

using e2e::lines;

// An image file holding a new file system, loop-mounted on `mountPoint()`
// and detached when the holder goes.
class ImageMount {
 public:
  ImageMount(const std::string& dir, const std::string& type, off_t size, const std::string& options)
      : image_(dir + "/" + type + ".img"), mountPoint_(dir + "/" + type) {
    const std::string mkfs = "/usr/sbin/mkfs." + type;
    if (access(mkfs.c_str(), X_OK) != 0) {
      why_ = "no " + mkfs + " (package " + type + (type == "xfs" ? "progs" : "-progs") + ")";
      return;
    }
    const int fd = open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) {
      why_ = "cannot make the image " + image_;
      if (fd >= 0) close(fd);
      return;
    }
    close(fd);
    e2e::RunResult made = e2e::runPiped(mkfs, {"-q", image_}, {"PATH=/usr/sbin:/usr/bin:/bin"}, dir);
    if (made.status != 0) {
      why_ = mkfs + " failed: " + made.errors;
      return;
    }
    e2e::makeDir(mountPoint_);
    e2e::RunResult mounted = e2e::runPiped("/usr/bin/mount", {"-t", type, "-o", "loop," + options, image_, mountPoint_},
                                           {"PATH=/usr/sbin:/usr/bin:/bin"}, dir);
    if (mounted.status != 0) {
      why_ = "cannot mount a " + type + " image: " + mounted.errors + mounted.output;
      return;
    }
    mounted_ = true;
  }
  ~ImageMount() {
    // The loop device goes with the last use of the detached mount.
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  ImageMount(const ImageMount&) = delete;
  ImageMount& operator=(const ImageMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& mountPoint() const { return mountPoint_; }

 private:
  std::string image_;
  std::string mountPoint_;
  bool mounted_ = false;
  std::string why_;
};

void writeAt(const std::string& path, off_t offset, const std::string& data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(fsync(fd), 0);
  close(fd);
}

// Bytes no compressor can shrink, so the extents keep their length on disk.
std::string incompressible(size_t size, unsigned seed) {
  std::string out(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 56);
  }
  return out;
}

struct RawExtent {
  uint64_t logical;
  uint64_t physical;
  uint64_t length;
};

// The first extents of a file as FIEMAP gives them, read here on their own.
std::vector<RawExtent> firstExtents(const std::string& path) {
  std::vector<RawExtent> out;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  std::vector<char> buffer(sizeof(fiemap) + 8 * sizeof(fiemap_extent), 0);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 8;
  if (ioctl(fd, FS_IOC_FIEMAP, map) == 0)
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
      out.push_back({map->fm_extents[i].fe_logical, map->fm_extents[i].fe_physical, map->fm_extents[i].fe_length});
  close(fd);
  return out;
}

// The pieces the checker reported per file of `dir`, by DOS path.
std::map<std::string, unsigned> reportedPieces(const std::string& dir) {
  e2e::RunResult r =
      e2e::runPiped(e2e::program("chkdsk.com"), {e2e::dosPath(dir) + "\\*.*"}, e2e::standardEnvironment(), dir);
  EXPECT_EQ(r.status, 0) << r.errors;
  std::map<std::string, unsigned> out;
  for (const std::string& line : lines(r.output)) {
    const size_t at = line.find("    Contains ");
    if (line.size() >= 2 && line[1] == ':' && at != std::string::npos)
      out[line.substr(0, at)] = static_cast<unsigned>(std::stoul(line.substr(at + 13)));
  }
  return out;
}

struct FileSystemCase {
  const char* type;
  off_t size;                 // of the image, the least each mkfs accepts
  const char* options;        // mount options beside loop
  bool compresses;            // the compressed file is stored in compressed extents
};

void PrintTo(const FileSystemCase& c, std::ostream* out) { *out << c.type << " -o " << c.options; }

class ChkdskAgainstFilefrag : public ::testing::TestWithParam<FileSystemCase> {
 protected:
  e2e::TempDir dir{e2e::extentMapBase()};
};

TEST_P(ChkdskAgainstFilefrag, CountsEveryFileAsFilefragDoes) {
  const FileSystemCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
  ImageMount fs(dir.path(), c.type, c.size, c.options);
  if (!fs.mounted()) GTEST_SKIP() << fs.why();
  const std::string root = fs.mountPoint();

  const std::string sparse = root + "/sparse.dat";
  writeAt(sparse, 0, incompressible(64 * 1024, 1));
  writeAt(sparse, 1024 * 1024, incompressible(64 * 1024, 2));
  std::string text;
  while (text.size() < 1024 * 1024) text += "a line that compresses well, " + std::to_string(text.size() % 7) + "\n";
  writeAt(root + "/compressed.txt", 0, text);
  e2e::writeInterleaved({root + "/left.dat", root + "/right.dat"}, 16, 4096);
  writeAt(root + "/small.txt", 0, "one block\n");
  sync();

  std::map<std::string, unsigned> reported = reportedPieces(root);
  unsigned compared = 0;
  for (const std::string& name : e2e::entries(root)) {
    const std::string path = root + "/" + name;
    std::optional<unsigned> expected = e2e::filefragCount(path);
    if (!expected) GTEST_SKIP() << "no filefrag to compare with";
    ++compared;
    const auto found = reported.find(e2e::dosPath(path));
    if (*expected > 1) {
      ASSERT_NE(found, reported.end()) << name << ": filefrag finds " << *expected << " extents";
      EXPECT_EQ(found->second, *expected) << name;
    } else {
      EXPECT_TRUE(found == reported.end())
          << name << ": filefrag finds one extent, the checker " << found->second << " pieces";
    }
  }
  EXPECT_EQ(compared, 5u);
  if (c.compresses) {
    // Compressed extents, of 128 KiB each in the file, packed on disk.
    EXPECT_GT(e2e::filefragCount(root + "/compressed.txt").value_or(0), 1u);
  }

  // The case the rule is about must really be on disk: two extents, the
  // second laid right after the first though the file has a hole between.
  const std::vector<RawExtent> extents = firstExtents(sparse);
  ASSERT_EQ(extents.size(), 2u) << c.type;
  EXPECT_GT(extents[1].logical, extents[0].logical + extents[0].length) << "a hole between them";
  EXPECT_EQ(extents[1].physical, extents[0].physical + extents[0].length)
      << c.type << " did not lay the second extent right after the first";
  EXPECT_EQ(reported.count(e2e::dosPath(sparse)), 0u) << "one piece, as filefrag counts it";
}

INSTANTIATE_TEST_SUITE_P(LoopImages, ChkdskAgainstFilefrag,
                         ::testing::Values(FileSystemCase{"xfs", 320 << 20, "rw", false},
                                           FileSystemCase{"btrfs", 256 << 20, "compress=zstd", true}),
                         [](const ::testing::TestParamInfo<FileSystemCase>& info) { return info.param.type; });

}  // namespace
