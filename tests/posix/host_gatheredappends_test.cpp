// Appends held in memory for one file: in order, written before anything
// that could look at the file (another file's write, a read, the opening of
// its own directory for examination, the end of holding), and left held by
// what cannot. What a thread examining ahead of the program read in the
// held file's directory, or in the program's output file's, does not stand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hosttree.h"
#include "platform/posix/aheadpool.h"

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
    host::ahead::recordLookingAt(nullptr);
    host::holdFoldersOfOutputsAsChanging({});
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

  // Whether the directory opens for examination on this thread.
  bool opens(const std::string& directory) {
    host::OpenedDirectory opened;
    const dos::DosError error = host::openDirectory(dos(directory).c_str(), &opened);
    if (opened.fd >= 0) close(opened.fd);
    EXPECT_EQ(error, dos::kOk) << directory;
    return error == dos::kOk;
  }
  // Whether what was read in the directory, opened as a thread examining
  // ahead opens it, stands.
  bool standsAhead(const std::string& directory) {
    host::ahead::LookedAt looked;
    host::ahead::recordLookingAt(&looked);
    EXPECT_TRUE(opens(directory)) << directory << " ahead";
    host::ahead::recordLookingAt(nullptr);
    return host::ahead::stands(looked);
  }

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

// A listing of two names lies in two directories: the examination of any
// directory sees it whole, and nothing read ahead in any stands.
TEST_F(GatheredAppends, AFileOfTwoNamesCountsAsLyingInEveryDirectory) {
  ASSERT_EQ(link(host("listing/LST.CHK").c_str(), host("other/LST.CHK").c_str()), 0);
  ASSERT_EQ(host::gatherAppendsTo(fd, dos("listing\\LST.CHK").c_str()), dos::kOk);
  append(fd, "one\r\n");
  EXPECT_FALSE(standsAhead("other"));
  EXPECT_EQ(listing(), "") << "held: a thread examining ahead writes nothing";
  EXPECT_TRUE(opens("other"));
  EXPECT_EQ(listing(), "one\r\n") << "the other directory's examination sees it whole";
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

// What a thread examining ahead read in the listing's directory or in
// those of the output files (standard output and error) does not stand;
// what it read in any other does, until everything is stamped or it is
// too old.
TEST_F(GatheredAppends, WhatIsReadAheadInTheListingsOrTheOutputsDirectoriesDoesNotStand) {
  makeDir("out");
  writeFile("out/stdout.txt");
  makeDir("err");
  writeFile("err/stderr.txt");
  const int out = open(host("out/stdout.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(out, 0);
  const int err = open(host("err/stderr.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(err, 0);
  ASSERT_TRUE(host::holdFoldersOfOutputsAsChanging({out, err}));
  struct Case {
    const char* directory;
    bool leftToProgram;
  };
  const Case cases[] = {{"listing", true}, {"out", true}, {"err", true}, {"other", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(standsAhead(c.directory), !c.leftToProgram) << c.directory;
  host::ahead::LookedAt looked;
  host::ahead::recordLookingAt(&looked);
  EXPECT_TRUE(opens("other"));
  host::ahead::recordLookingAt(nullptr);
  host::ahead::stampEverything();
  EXPECT_FALSE(host::ahead::stands(looked)) << "read before everything changed";
  EXPECT_TRUE(standsAhead("other")) << "read after";
  host::ahead::recordLookingAt(&looked);
  host::ahead::recordLookingAt(nullptr);
  looked.began -= host::ahead::kFreshFor * 2;
  EXPECT_FALSE(host::ahead::stands(looked)) << "read too long ago";
  host::releaseGatheredAppends();
  ASSERT_TRUE(host::holdFoldersOfOutputsAsChanging({}));
  for (const Case& c : cases) EXPECT_TRUE(standsAhead(c.directory)) << c.directory << " once nothing is held";
  close(out);
  close(err);
}

// Where an output file's directory cannot be told (no regular file, a
// file of two names or of none), nothing is left to the program in its
// name, not even a directory named before or beside it.
TEST_F(GatheredAppends, AnOutputWhoseDirectoryCannotBeToldLeavesNone) {
  makeDir("out");
  writeFile("out/stdout.txt");
  writeFile("out/twice.txt");
  ASSERT_EQ(link(host("out/twice.txt").c_str(), host("other/twice.txt").c_str()), 0);
  writeFile("out/gone.txt");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  struct Case {
    const char* what;
    int fd;
  };
  const int twice = open(host("out/twice.txt").c_str(), O_WRONLY);
  const int gone = open(host("out/gone.txt").c_str(), O_WRONLY);
  ASSERT_EQ(unlink(host("out/gone.txt").c_str()), 0);
  const int null = open("/dev/null", O_WRONLY);
  const Case cases[] = {{"a pipe", ends[1]}, {"the null device", null}, {"a file of two names", twice},
                        {"a removed file", gone}, {"no file", -1}};
  const int good = open(host("out/stdout.txt").c_str(), O_WRONLY);
  for (const Case& c : cases)
    for (const std::vector<int>& fds : {std::vector<int>{c.fd}, std::vector<int>{good, c.fd}}) {
      ASSERT_TRUE(host::holdFoldersOfOutputsAsChanging({good}));
      EXPECT_FALSE(host::holdFoldersOfOutputsAsChanging(fds)) << c.what << ", " << fds.size() << " named";
      EXPECT_TRUE(standsAhead("out")) << c.what << ", " << fds.size() << " named";
    }
  for (const int fd : {ends[0], ends[1], twice, gone, null, good}) close(fd);
}

}  // namespace
