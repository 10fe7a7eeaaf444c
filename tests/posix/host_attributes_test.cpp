// DOS attributes of host entries: what is a directory, what is hidden,
// system, read-only and archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

class HostAttributes : public HostTree {
 protected:
  uint8_t attributesOf(const std::string& dosName) {
    uint8_t attributes = 0xFF;
    EXPECT_EQ(dos::getAttributes(dosName.c_str(), &attributes), dos::kOk) << dosName;
    return attributes;
  }
};

TEST_F(HostAttributes, Table) {
  makeDir("dir");
  makeDir(".hiddendir");
  writeFile("file.txt");
  writeFile(".hidden");
  ASSERT_EQ(symlink("dir", host("linkdir").c_str()), 0);
  ASSERT_EQ(symlink("file.txt", host("linkfile").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", host("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(host("fifo").c_str(), 0644), 0);
  start();

  struct Case {
    const char* name;
    uint8_t attributes;
  };
  const Case cases[] = {
      {"dir", dos::kAttrDirectory},
      {".hiddendir", dos::kAttrDirectory},   // a dot name is an ordinary one on the host
      {"file.txt", dos::kAttrArchive},
      {".hidden", dos::kAttrArchive},
      {"linkdir", dos::kAttrSystem},       // never a directory: the walk cannot loop
      {"linkfile", dos::kAttrSystem},
      {"dangling", dos::kAttrSystem},
      {"fifo", dos::kAttrSystem},
  };
  for (const Case& c : cases) EXPECT_EQ(attributesOf(c.name), c.attributes) << c.name;
}

TEST_F(HostAttributes, ADriveRootIsADirectory) {
  start();
  EXPECT_EQ(attributesOf("C:\\"), dos::kAttrDirectory);
}

TEST_F(HostAttributes, AMountPointIsASystemDirectory) {
  struct stat rootStat;
  struct stat procStat;
  if (stat("/", &rootStat) != 0 || stat("/proc", &procStat) != 0 || rootStat.st_dev == procStat.st_dev)
    GTEST_SKIP() << "/proc is not a file system of its own here";
  start();
  EXPECT_EQ(attributesOf("C:\\proc") & (dos::kAttrDirectory | dos::kAttrSystem),
            dos::kAttrDirectory | dos::kAttrSystem);
}

// Read-only means the user may not write it; the check runs as an ordinary
// user even when the tests run as root, who may write everything.
TEST_F(HostAttributes, ReadOnlyIsWhatTheUserMayNotWrite) {
  writeFile("locked.txt", "", 0444);
  writeFile("open.txt", "", 0666);
  makeDir("lockeddir");
  chmod(host("lockeddir").c_str(), 0555);
  start();
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    uint8_t locked = 0, open = 0, lockedDir = 0;
    if (dos::getAttributes("locked.txt", &locked) != dos::kOk) _exit(101);
    if (dos::getAttributes("open.txt", &open) != dos::kOk) _exit(102);
    if (dos::getAttributes("lockeddir", &lockedDir) != dos::kOk) _exit(103);
    if (locked != (dos::kAttrArchive | dos::kAttrReadOnly)) _exit(1);
    if (open != dos::kAttrArchive) _exit(2);
    if (lockedDir != (dos::kAttrDirectory | dos::kAttrReadOnly)) _exit(3);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 locked file, 2 writable file, 3 locked directory, 10x a call failed";
}

}  // namespace
