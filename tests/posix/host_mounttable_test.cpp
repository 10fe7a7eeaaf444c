// The mount table as it tells which entries of a directory are no mount
// points: its lines taken apart, a mount point never told as plain, nothing
// told below a mount that lies over another, and a table read before a
// mount read again once everything is stamped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "../mounts.h"
#include "platform/posix/aheadpool.h"
#include "platform/posix/mounttable.h"

namespace {

using host::detail::mountsAt;
using testmounts::TestMount;

TEST(MountTable, LinesAreTakenApartWithTheirEscapes) {
  struct Case {
    const char* line;
    bool parsed;
    const char* point;
    const char* type;
    uint64_t id;
    uint64_t parent;
  };
  const Case cases[] = {
      {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
       "/mnt/parent", "ext3", 36, 35},
      {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, "/", "ext4", 27, 1},
      {"40 27 0:40 / /a\\040b\\134c\\011d rw shared:3 master:2 - tmpfs none rw", true, "/a b\\c\td", "tmpfs", 40,
       27},
      {"41 27 0:41 / /x\\04 rw - tmpfs none rw", true, "/x\\04", "tmpfs", 41, 27},
      {"42 27 0:42 / /y\\999 rw - fuse.sshfs host: rw", true, "/y\\999", "fuse.sshfs", 42, 27},
      {"garbage", false, "", "", 0, 0},
      {"1 2 3:4 / /p rw", false, "", "", 0, 0},
      {"1 2 3:4 / /p rw - ", false, "", "", 0, 0},
      {"1 2 3:4 / relative rw - ext4 /dev/x rw", false, "", "", 0, 0},
      {"x1 2 3:4 / /p rw - ext4 /dev/x rw", false, "", "", 0, 0},
      {"1 -2 3:4 / /p rw - ext4 /dev/x rw", false, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    std::string point = "unset";
    std::string type = "unset";
    uint64_t id = 99, parent = 99;
    const bool parsed = host::detail::parseMountLine(c.line, &point, &type, &id, &parent);
    EXPECT_EQ(parsed, c.parsed) << c.line;
    if (!c.parsed || !parsed) continue;
    EXPECT_EQ(point, c.point) << c.line;
    EXPECT_EQ(type, c.type) << c.line;
    EXPECT_EQ(id, c.id) << c.line;
    EXPECT_EQ(parent, c.parent) << c.line;
  }
  for (const char* one : {"ext4", "xfs", "tmpfs"}) EXPECT_TRUE(host::detail::keepsOneDevice(one)) << one;
  for (const char* many : {"btrfs", "overlay", "nfs", "fuse.sshfs", "zfs", ""})
    EXPECT_FALSE(host::detail::keepsOneDevice(many)) << many;
}

class MountTableOfATree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veldin-mounttable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top = pattern;
    for (const char* sub : {"/plain", "/point", "/outside", "/outside/inner"})
      std::filesystem::create_directory(top + sub);
  }
  void TearDown() override { std::filesystem::remove_all(top); }

  std::string top;
};

TEST_F(MountTableOfATree, AMountPointIsNeverToldPlainNorAnythingBelowAMountOverAnother) {
  if (!mountsAt(top).tellsNoMountPoint("plain"))
    GTEST_SKIP() << top << " lies where the mount table tells nothing (a file system of subvolumes or layers)";
  // Read before the mount: the table must be read again, not kept.
  EXPECT_TRUE(mountsAt(top).tellsNoMountPoint("point"));

  TestMount bound = TestMount::bind(top + "/outside", top + "/point");
  if (!bound.mounted()) GTEST_SKIP() << bound.why();
  host::ahead::stampEverything();
  EXPECT_FALSE(mountsAt(top).tellsNoMountPoint("point"));
  EXPECT_TRUE(mountsAt(top).tellsNoMountPoint("plain"));
  EXPECT_TRUE(mountsAt(top + "/point").tellsNoMountPoint("inner")) << "inside a bind mount of the same file system";
  EXPECT_FALSE(mountsAt("relative/path").tellsNoMountPoint("plain"));

  {
    TestMount over = TestMount::bind(top + "/plain", top + "/point");
    if (!over.mounted()) GTEST_SKIP() << over.why();
    host::ahead::stampEverything();
    EXPECT_FALSE(mountsAt(top + "/point").tellsNoMountPoint("inner")) << "below a mount over another";
    EXPECT_FALSE(mountsAt(top + "/point/inner").tellsNoMountPoint("x"));
    EXPECT_FALSE(mountsAt(top).tellsNoMountPoint("point"));
    EXPECT_TRUE(mountsAt(top).tellsNoMountPoint("plain")) << "beside it the table still tells";
  }
}

// A mount covered by one made later above it still stands in the table at
// its point, though what shows there is the covering mount's directory: the
// table tells nothing at or below that point, beside it it still tells.
TEST_F(MountTableOfATree, NothingIsToldAtOrBelowThePointOfACoveredMount) {
  if (!mountsAt(top).tellsNoMountPoint("plain"))
    GTEST_SKIP() << top << " lies where the mount table tells nothing (a file system of subvolumes or layers)";
  std::filesystem::create_directory(top + "/plain/inner");
  TestMount covered = TestMount::tmpfs(top + "/outside/inner");
  if (!covered.mounted()) GTEST_SKIP() << covered.why();
  TestMount cover = TestMount::bind(top + "/plain", top + "/outside");
  if (!cover.mounted()) GTEST_SKIP() << cover.why();
  host::ahead::stampEverything();
  struct Case {
    std::string directory;
    bool told;
  };
  const Case cases[] = {
      {top + "/outside/inner", false},
      {top + "/outside/inner/below", false},
      {top + "/outside", true},
      {top, true},
  };
  for (const Case& c : cases) EXPECT_EQ(mountsAt(c.directory).told(), c.told) << c.directory;
  EXPECT_FALSE(mountsAt(top).tellsNoMountPoint("outside"));
}

}  // namespace
