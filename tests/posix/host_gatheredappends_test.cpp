// Appends held in memory for one file: in order, written before anything
// that could look at the file (another file's write, a read, the opening of
// its own directory for examination, the end of holding), and left held by
// what cannot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

class GatheredAppends : public HostTree {
 protected:
  void SetUp() override {
    HostTree::SetUp();
    makeDir("listing");
    makeDir("other");
    writeFile("other/data.txt", "data");
    start();
    ASSERT_EQ(host::openAppend(dos("listing\\LST.CHK").c_str(), &fd), dos::kOk);
    ASSERT_EQ(host::gatherAppendsTo(fd, dos("listing\\LST.CHK").c_str()), dos::kOk);
  }
  void TearDown() override {
    host::releaseGatheredAppends();
    close(fd);
    HostTree::TearDown();
  }
  void append(int to, const std::string& text) {
    uint16_t written = 0;
    EXPECT_EQ(dos::writeHandle(static_cast<dos::Handle>(to), text.data(), static_cast<uint16_t>(text.size()), &written),
              dos::kOk);
    EXPECT_EQ(written, text.size()) << "the count is of the bytes given";
  }
  std::string listing() const { return readFile("listing/LST.CHK"); }

  enum class Barrier { kOtherFileWritten, kFileRead, kProgramSaysSo, kHoldingEnds };
  void pass(Barrier barrier) {
    switch (barrier) {
      case Barrier::kOtherFileWritten: {
        const int other = open(host("other/data.txt").c_str(), O_WRONLY | O_APPEND);
        append(other, "x");
        close(other);
        break;
      }
      case Barrier::kFileRead: {
        dos::Handle in = -1;
        ASSERT_EQ(dos::openRead(dos("other\\data.txt").c_str(), &in), dos::kOk);
        char byte;
        uint16_t got = 0;
        dos::readHandle(in, &byte, 1, &got);
        dos::closeHandle(in);
        break;
      }
      case Barrier::kProgramSaysSo:
        EXPECT_EQ(host::writeGatheredAppends(), dos::kOk);
        break;
      case Barrier::kHoldingEnds:
        EXPECT_EQ(host::releaseGatheredAppends(), dos::kOk);
        break;
    }
  }

  int fd = -1;
};

TEST_F(GatheredAppends, AppendsWaitUntilSomethingCouldLookAtTheFile) {
  append(fd, "one\r\n");
  append(fd, "two\r\n");
  EXPECT_EQ(listing(), "") << "held";
  host::OpenedDirectory other;
  ASSERT_EQ(host::openDirectory(dos("other").c_str(), &other), dos::kOk);
  close(other.fd);
  EXPECT_EQ(listing(), "") << "another directory's examination cannot see the file";
  host::OpenedDirectory own;
  ASSERT_EQ(host::openDirectory(dos("listing").c_str(), &own), dos::kOk);
  close(own.fd);
  EXPECT_EQ(listing(), "one\r\ntwo\r\n") << "its own directory's examination sees it whole";
}

// Each way of looking at the file, or of writing elsewhere, finds every
// byte written before it, in order.
TEST_F(GatheredAppends, EveryBarrierWritesWhatIsHeld) {
  const Barrier barriers[] = {Barrier::kOtherFileWritten, Barrier::kFileRead, Barrier::kProgramSaysSo,
                              Barrier::kHoldingEnds};
  std::string expected;
  for (const Barrier barrier : barriers) {
    const std::string line = "before barrier " + std::to_string(static_cast<int>(barrier)) + "\r\n";
    append(fd, line);
    expected += line;
    EXPECT_EQ(listing(), expected.substr(0, expected.size() - line.size())) << "held until the barrier";
    pass(barrier);
    EXPECT_EQ(listing(), expected) << static_cast<int>(barrier);
  }
  append(fd, "after\r\n");
  EXPECT_EQ(listing(), expected + "after\r\n") << "a file no longer held is written at once";
}

TEST_F(GatheredAppends, MoreThanTheBufferArrivesWholeAndInOrder) {
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    append(fd, line);
    expected += line;
  }
  EXPECT_EQ(host::writeGatheredAppends(), dos::kOk);
  EXPECT_EQ(listing(), expected);
}

TEST_F(GatheredAppends, AFileOfAnotherKindIsNotHeld) {
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  EXPECT_EQ(host::gatherAppendsTo(null, "NUL"), dos::kOk);
  append(fd, "at once\r\n");
  EXPECT_EQ(listing(), "at once\r\n") << "the listing is held no longer once another file is named";
  close(null);
}

}  // namespace
