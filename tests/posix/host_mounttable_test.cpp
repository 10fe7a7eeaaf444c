// The mount table as it tells which entries of a directory are no mount
// points: its lines taken apart, a mount point never told as plain, nothing
// told below a mount that lies over another, and a table read before a
// mount read again once everything is stamped.
#include <gtest/gtest.h>
#include <stdlib.h>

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
  };
  const Case cases[] = {
      {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
       "/mnt/parent", "ext3"},
      {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, "/", "ext4"},
      {"40 27 0:40 / /a\\040b\\134c\\011d rw shared:3 master:2 - tmpfs none rw", true, "/a b\\c\td", "tmpfs"},
      {"41 27 0:41 / /x\\04 rw - tmpfs none rw", true, "/x\\04", "tmpfs"},
      {"42 27 0:42 / /y\\999 rw - fuse.sshfs host: rw", true, "/y\\999", "fuse.sshfs"},
      {"garbage", false, "", ""},
      {"1 2 3:4 / /p rw", false, "", ""},
      {"1 2 3:4 / /p rw - ", false, "", ""},
      {"1 2 3:4 / relative rw - ext4 /dev/x rw", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string point = "unset";
    std::string type = "unset";
    const bool parsed = host::detail::parseMountLine(c.line, &point, &type);
    EXPECT_EQ(parsed, c.parsed) << c.line;
    if (!c.parsed || !parsed) continue;
    EXPECT_EQ(point, c.point) << c.line;
    EXPECT_EQ(type, c.type) << c.line;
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

}  // namespace
