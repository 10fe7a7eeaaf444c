// What a standard handle stands for is asked once, and asked again when a
// redirection moves it: appends held for the listing wait past a write to a
// device, and are written before a write to any file, the standard handle
// that now stands for one included. An opened directory comes with its own
// status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

// Standard input stands in for the redirected handle, so that the test's
// own report on standard output is never redirected.
constexpr int kMoved = 0;

class StandardHandles : public HostTree {
 protected:
  void SetUp() override {
    HostTree::SetUp();
    makeDir("listing");
    writeFile("out.txt");
    start();
    saved = fcntl(kMoved, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(host::openAppend(dos("listing\\LST.CHK").c_str(), &listingFd), dos::kOk);
    ASSERT_EQ(host::gatherAppendsTo(listingFd, dos("listing\\LST.CHK").c_str()), dos::kOk);
  }
  void TearDown() override {
    host::releaseGatheredAppends();
    close(listingFd);
    dup2(saved, kMoved);
    close(saved);
    host::standardHandlesMoved();
    HostTree::TearDown();
  }
  // Points the handle at `path`, as a redirection does.
  void pointAt(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(dup2(fd, kMoved), kMoved);
    close(fd);
    host::standardHandlesMoved();
  }
  void write(int to, const std::string& text) {
    uint16_t written = 0;
    EXPECT_EQ(dos::writeHandle(static_cast<dos::Handle>(to), text.data(), static_cast<uint16_t>(text.size()), &written),
              dos::kOk);
  }

  int saved = -1;
  int listingFd = -1;
};

TEST_F(StandardHandles, AHandleMovedFromADeviceToAFileFindsTheHeldAppendsWritten) {
  struct Step {
    const char* target;     // what the handle is pointed at ("" for the tree's out.txt)
    const char* expected;   // the listing on disk after the line's write to the handle
  };
  const Step steps[] = {
      {"/dev/null", ""},
      {"", "one\r\none\r\n"},
      {"/dev/null", "one\r\none\r\n"},
      {"", "one\r\none\r\none\r\none\r\n"},
  };
  for (const Step& step : steps) {
    pointAt(step.target[0] == '\0' ? host("out.txt") : std::string(step.target));
    write(listingFd, "one\r\n");
    write(kMoved, "line\n");
    write(kMoved, "line\n");   // asked once: the answer of the first write stands
    EXPECT_EQ(readFile("listing/LST.CHK"), step.expected) << (step.target[0] == '\0' ? "out.txt" : step.target);
  }
  EXPECT_EQ(readFile("out.txt"), "line\nline\nline\nline\n");
}

TEST_F(StandardHandles, AnOpenedDirectoryComesWithItsOwnStatus) {
  struct stat expected;
  ASSERT_EQ(stat(host("listing").c_str(), &expected), 0);
  host::OpenedDirectory opened;
  ASSERT_EQ(host::openDirectory(dos("listing").c_str(), &opened), dos::kOk);
  close(opened.fd);
  EXPECT_EQ(opened.statusError, 0);
  EXPECT_TRUE(S_ISDIR(opened.status.mode));
  EXPECT_EQ(opened.status.device, expected.st_dev);
  EXPECT_EQ(opened.status.inode, expected.st_ino);
}

}  // namespace
