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
    const char* identity;
  };
  const Case cases[] = {
      {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
       "/mnt/parent", "ext3", "36 98:0 /mnt/parent"},
      {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, "/", "ext4", "27 254:0 /"},
      {"40 27 0:40 / /a\\040b\\134c\\011d rw shared:3 master:2 - tmpfs none rw", true, "/a b\\c\td", "tmpfs",
       "40 0:40 /a b\\c\td"},
      {"41 27 0:41 / /x\\04 rw - tmpfs none rw", true, "/x\\04", "tmpfs", "41 0:41 /x\\04"},
      {"42 27 0:42 / /y\\999 rw - fuse.sshfs host: rw", true, "/y\\999", "fuse.sshfs", "42 0:42 /y\\999"},
      {"garbage", false, "", "", ""},
      {"1 2 3:4 / /p rw", false, "", "", ""},
      {"1 2 3:4 / /p rw - ", false, "", "", ""},
      {"1 2 3:4 / relative rw - ext4 /dev/x rw", false, "", "", ""},
  };
  for (const Case& c : cases) {
    host::detail::ParsedMount parsed;
    const bool ok = host::detail::parseMountLine(c.line, &parsed);
    EXPECT_EQ(ok, c.parsed) << c.line;
    if (!c.parsed || !ok) continue;
    EXPECT_EQ(parsed.point, c.point) << c.line;
    EXPECT_EQ(parsed.type, c.type) << c.line;
    EXPECT_EQ(parsed.identity, c.identity) << c.line;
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

// What a check keeps of a mount (its figures, whether its files all have
// extent maps) is kept by the mount's identity: another mount made in the
// same place is another.
TEST_F(MountTableOfATree, AMountMadeWhereAnotherWasIsToldApart) {
  std::string first;
  {
    TestMount bound = TestMount::bind(top + "/outside", top + "/point");
    if (!bound.mounted()) GTEST_SKIP() << bound.why();
    host::ahead::stampEverything();
    first = std::string(mountsAt(top + "/point").mount());
    if (first.empty()) GTEST_SKIP() << top << " lies where the mount table tells nothing";
    EXPECT_NE(first, mountsAt(top).mount());
    EXPECT_EQ(first, mountsAt(top + "/point/inner").mount());
  }
  TestMount ram = TestMount::tmpfs(top + "/point");
  if (!ram.mounted()) GTEST_SKIP() << ram.why();
  host::ahead::stampEverything();
  const std::string second(mountsAt(top + "/point").mount());
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
}

}  // namespace
