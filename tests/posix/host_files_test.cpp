// Files and handles over the host: unique names, renames that never
// replace, erase, opens that never wait, a full disk, device information.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

class HostFiles : public HostTree {
 protected:
  // The order of the names is whatever the host gives, so sort them before comparing more than
  // one. The iterator leaves out the . and .. entries and throws if the directory cannot be
  // opened.
  std::vector<std::string> entriesOf(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host(relative)))
      names.push_back(entry.path().filename());
    return names;
  }
  // Inside this fixture the name hides the host's write, which is why tests that write to a raw
  // descriptor say ::write. The count is 16 bits wide: a text of 65536 bytes would be cast to 0,
  // and the size check would then fail.
  void write(dos::Handle handle, const std::string& text) {
    uint16_t written = 0;
    EXPECT_EQ(dos::writeHandle(handle, text.data(), static_cast<uint16_t>(text.size()), &written), dos::kOk);
    EXPECT_EQ(written, text.size());
  }
};

TEST_F(HostFiles, CreateUniqueMakesAnEmptyFileWithAnEightCharacterName) {
  makeDir("work");
  start();
  char first[300];
  char second[300];
  dos::Handle a = -1;
  dos::Handle b = -1;
  ASSERT_EQ(dos::createUnique("work", first, sizeof first, &a), dos::kOk);
  // The directory is given with its backslash this time, and the pattern below allows just one, so
  // a separator is added only where none is there.
  ASSERT_EQ(dos::createUnique("work\\", second, sizeof second, &b), dos::kOk);
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(work\\[A-Z0-9]{8})"))) << first;
  EXPECT_TRUE(std::regex_match(second, std::regex(R"(work\\[A-Z0-9]{8})"))) << second;
  EXPECT_STRNE(first, second);
  // Written after the second file was made, so the two reads at the end show that the handles
  // belong to different files.
  write(a, "kept");
  dos::closeHandle(a);
  dos::closeHandle(b);
  EXPECT_EQ(readFile("work/" + std::string(first + 5)), "kept");
  EXPECT_EQ(readFile("work/" + std::string(second + 5)), "");
}

// A work file in a directory others may write holds only the run's lines.
TEST_F(HostFiles, CreateUniqueMakesAFileOnlyItsOwnerMayReadOrWrite) {
  makeDir("work");
  start();
  // With the mask at 0 the file shows exactly the mode it was created with; a mask of 077 would
  // turn even 0666 into 0600 and hide a mistake. The mask belongs to the whole process, so it is
  // put back before the first assertion that could leave the test.
  const mode_t umaskBefore = umask(0);
  char name[300];
  dos::Handle handle = -1;
  const dos::DosError error = dos::createUnique("work", name, sizeof name, &handle);
  umask(umaskBefore);
  ASSERT_EQ(error, dos::kOk);
  dos::closeHandle(handle);
  struct stat st;
  ASSERT_EQ(stat(host("work/" + std::string(name + 5)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HostFiles, CreateUniqueNameFollowsTheDirectoryAsGiven) {
  start();
  struct Case {
    std::string dir;
    std::string prefix;
  };
  // An empty directory gives a bare name, and C: gets no separator because adding one would turn
  // the drive's current directory into its root. A closing slash is kept as given. For C: the full
  // name is 2 + 8 = 10 characters long. Here dos() is a function call, while dos:: still finds the
  // namespace, because lookup before :: passes over functions.
  const Case cases[] = {{"", ""}, {"C:", "C:"}, {dos(), dos() + "\\"}, {dos() + "/", dos() + "/"}};
  for (const Case& c : cases) {
    char name[300];
    dos::Handle handle = -1;
    ASSERT_EQ(dos::createUnique(c.dir.c_str(), name, sizeof name, &handle), dos::kOk) << c.dir;
    dos::closeHandle(handle);
    const std::string full = name;
    EXPECT_EQ(full.substr(0, c.prefix.size()), c.prefix) << full;
    EXPECT_EQ(full.size(), c.prefix.size() + 8) << full;
  }
  char name[300];
  dos::Handle handle = -1;
  EXPECT_EQ(dos::createUnique("missing", name, sizeof name, &handle), dos::kPathNotFound);
}

TEST_F(HostFiles, RenameNeverReplaces) {
  writeFile("from.txt", "from");
  writeFile("taken.txt", "taken");
  makeDir("dir");
  start();
  // The host's rename would silently replace an existing target, so the call must refuse by
  // itself. Both contents are checked to show that neither file was touched.
  EXPECT_EQ(dos::renameFile("from.txt", "taken.txt"), dos::kAccessDenied);
  EXPECT_EQ(readFile("from.txt"), "from");
  EXPECT_EQ(readFile("taken.txt"), "taken");
  EXPECT_EQ(dos::renameFile("from.txt", "dir\\moved.txt"), dos::kOk);
  EXPECT_FALSE(exists("from.txt"));
  EXPECT_EQ(readFile("dir/moved.txt"), "from");
  EXPECT_EQ(dos::renameFile("from.txt", "again.txt"), dos::kFileNotFound);
  // The source exists here, so the error can only come from the target's missing directory.
  EXPECT_EQ(dos::renameFile("dir\\moved.txt", "nodir\\x.txt"), dos::kPathNotFound);
}

TEST_F(HostFiles, RenameBetweenDrivesIsNotSameDevice) {
  makeDir("data");
  writeFile("file.txt", "here");
  // The D: directory lies inside the test's own tree, where a host rename could succeed. The
  // refusal therefore has to come from comparing the drives, not from EXDEV.
  const std::string drives = "D=" + host("data");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  EXPECT_EQ(dos::renameFile("file.txt", "D:\\file.txt"), dos::kNotSameDevice);
  EXPECT_TRUE(exists("file.txt"));
  EXPECT_FALSE(exists("data/file.txt"));
}

TEST_F(HostFiles, Erase) {
  writeFile("gone.txt");
  ASSERT_EQ(symlink("gone.txt", host("link").c_str()), 0);
  start();
  EXPECT_EQ(dos::eraseFile("link"), dos::kOk);
  EXPECT_TRUE(exists("gone.txt")) << "erasing a link leaves what it points to";
  EXPECT_EQ(dos::eraseFile("gone.txt"), dos::kOk);
  EXPECT_FALSE(exists("gone.txt"));
  EXPECT_EQ(dos::eraseFile("gone.txt"), dos::kFileNotFound);
}

TEST_F(HostFiles, CreateWriteReadRoundTrip) {
  writeFile("old.txt", "a much longer old content");
  start();
  dos::Handle handle = -1;
  // Creating over an existing file must empty it. The old text has 25 bytes and the new one 5, so
  // without truncation the read below would return 20 bytes of old text as well. The \r\n must
  // also come back unchanged.
  ASSERT_EQ(dos::createFile("old.txt", &handle), dos::kOk);
  write(handle, "new\r\n");
  EXPECT_EQ(dos::closeHandle(handle), dos::kOk);
  ASSERT_EQ(dos::openRead("old.txt", &handle), dos::kOk);
  char buffer[64];
  uint16_t got = 0;
  EXPECT_EQ(dos::readHandle(handle, buffer, sizeof buffer, &got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "new\r\n");
  // The end of a file is a success with a count of 0, not an error, so a reading loop has to stop
  // on the count.
  EXPECT_EQ(dos::readHandle(handle, buffer, sizeof buffer, &got), dos::kOk);
  EXPECT_EQ(got, 0) << "at the end";
  dos::closeHandle(handle);
}

TEST_F(HostFiles, OpeningAFifoNeverWaits) {
  ASSERT_EQ(mkfifo(host("fifo").c_str(), 0644), 0);
  start();
  dos::Handle handle = -1;
  // No writer has the FIFO open, and a plain blocking open for reading would wait for one. A
  // regression shows up here as a test that hangs, not as a failed expectation.
  ASSERT_EQ(dos::openRead("fifo", &handle), dos::kOk);
  dos::closeHandle(handle);
}

// A standard handle that another program left non-blocking, on a pipe or
// terminal that its reader empties slowly, loses nothing: the write waits
// until there is room, and a read until there is something to read.
TEST_F(HostFiles, ANonBlockingHandleIsWaitedOnNotGivenUp) {
  start();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
  // Four writes of 32768 bytes make 131072, twice the usual 65536 a Linux pipe holds. The writer
  // is thus sure to meet a full pipe while the reader is still asleep.
  const std::string bytes(0x8000, 'x');
  std::string drained;
  std::thread reader([&] {
    usleep(100 * 1000);
    char chunk[4096];
    for (;;) {
      // Zero means that the write end is closed and ends the loop; -1 is normally EAGAIN, as this
      // end is non-blocking too, and is tried again after a millisecond.
      const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
      if (n == 0) break;
      if (n > 0) drained.append(chunk, static_cast<size_t>(n));
      else usleep(1000);
    }
  });
  for (int i = 0; i < 4; ++i) {
    uint16_t written = 0;
    EXPECT_EQ(dos::writeHandle(pipeFds[1], bytes.data(), static_cast<uint16_t>(bytes.size()), &written), dos::kOk);
    EXPECT_EQ(written, bytes.size());
  }
  // Must come before the join: the reader leaves its loop only at end of file, which needs the
  // write end closed.
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  EXPECT_EQ(drained.size(), 4 * bytes.size());

  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
  // The delay lets the read below start on an empty pipe whose write end is still open. It must
  // wait there rather than return an error or a count of 0, and then deliver the 4 bytes although
  // 8 were asked for.
  std::thread writer([&] {
    usleep(100 * 1000);
    ssize_t ignored = ::write(pipeFds[1], "late", 4);
    (void)ignored;
    close(pipeFds[1]);
  });
  char got[8];
  uint16_t count = 0;
  EXPECT_EQ(dos::readHandle(pipeFds[0], got, sizeof got, &count), dos::kOk);
  writer.join();
  close(pipeFds[0]);
  EXPECT_EQ(std::string(got, count), "late");
}

// The spinner's glyph goes the same way: a full non-blocking pipe is
// waited on, and the glyph arrives after what filled it.
TEST_F(HostFiles, AGlyphWaitsOnAFullNonBlockingHandle) {
  start();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
  size_t filled = 0;
  const char block[4096] = {};
  for (;;) {
    const ssize_t n = ::write(pipeFds[1], block, sizeof block);
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  // Checked straight after the loop, before another call can change errno, and before the thread
  // starts: leaving the test with a joinable std::thread would end the whole process.
  ASSERT_EQ(errno, EAGAIN) << "the pipe is full";
  std::string drained;
  std::thread reader([&] {
    usleep(100 * 1000);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) drained.append(chunk, static_cast<size_t>(n));
  });
  EXPECT_EQ(dos::writeGlyph(pipeFds[1], 0xE9), dos::kOk);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  // Nothing of the filling may be lost and the glyph must add exactly one byte, since a UTF-8 form
  // would add more.
  ASSERT_EQ(drained.size(), filled + 1);
  EXPECT_EQ(static_cast<unsigned char>(drained.back()), 0xE9) << "a pipe is no terminal: the byte itself";
}

TEST_F(HostFiles, AFullDiskStoresLessWithoutAnError) {
  start();
  dos::Handle handle = -1;
  // On Linux every write to this device fails with ENOSPC. The write call reports that as kOk with
  // a count of 0, so callers notice a full disk by comparing counts. Starting written at 99 proves
  // that the call sets it.
  ASSERT_EQ(dos::createFile("C:\\dev\\full", &handle), dos::kOk);
  uint16_t written = 99;
  EXPECT_EQ(dos::writeHandle(handle, "data", 4, &written), dos::kOk);
  EXPECT_EQ(written, 0);
  dos::closeHandle(handle);
}

TEST_F(HostFiles, DeviceInformation) {
  makeDir("data");
  writeFile("c.txt");
  writeFile("data/d.txt");
  const std::string drives = "D=" + host("data");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  struct Case {
    const char* name;
    uint16_t word;
  };
  // For a file the low bits hold the drive number counted from A: as 0, so C: is 2 and D: is 3.
  // The first name has no drive and falls on C:. The mask in the loop drops the other bits, which
  // this test leaves open.
  const Case cases[] = {
      {"c.txt", 2},
      {"D:\\d.txt", 3},
      {"C:\\dev\\null", dos::kDevIsDevice | dos::kDevNull},
  };
  for (const Case& c : cases) {
    dos::Handle handle = -1;
    ASSERT_EQ(dos::openRead(c.name, &handle), dos::kOk) << c.name;
    uint16_t word = 0;
    EXPECT_EQ(dos::deviceInfo(handle, &word), dos::kOk);
    EXPECT_EQ(word & (dos::kDevIsDevice | dos::kDevNull | dos::kDevConsoleOut | 0x3F), c.word) << c.name;
    dos::closeHandle(handle);
  }
}

// CON, NUL and PRN as the last element name devices in every directory; a
// host file of that name is reached under its presented name.
TEST_F(HostFiles, DeviceNamesOpenTheDevices) {
  makeDir("sub");
  writeFile("NUL", "a host file named NUL");
  writeFile("con.txt", "a file");
  start();
  for (const char* name : {"NUL", "nul", "sub\\Prn", "CON", "con", "sub\\..\\NUL"}) {
    dos::Handle handle = -1;
    ASSERT_EQ(dos::openRead(name, &handle), dos::kOk) << name;
    uint16_t word = 0;
    EXPECT_EQ(dos::deviceInfo(handle, &word), dos::kOk);
    EXPECT_NE(word & dos::kDevIsDevice, 0) << name;
    dos::closeHandle(handle);
    // Creating must not reach the host either: the host file NUL in the start directory would be
    // emptied, which the check of its content further down would reveal.
    ASSERT_EQ(dos::createFile(name, &handle), dos::kOk) << name;
    dos::closeHandle(handle);
  }
  dos::Handle handle = -1;
  ASSERT_EQ(dos::createFile("sub\\nul", &handle), dos::kOk);
  write(handle, "gone");
  dos::closeHandle(handle);
  EXPECT_EQ(entriesOf("sub"), std::vector<std::string>{}) << "no file is made for a device";
  EXPECT_EQ(readFile("NUL"), "a host file named NUL");

  // The presented name replaces the first letter by ~ and its hexadecimal code, 4E for N, so the
  // name no longer matches the device and the host file opens.
  ASSERT_EQ(dos::openRead("~4EUL", &handle), dos::kOk);
  char buffer[64];
  uint16_t got = 0;
  EXPECT_EQ(dos::readHandle(handle, buffer, sizeof buffer, &got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "a host file named NUL");
  dos::closeHandle(handle);
  EXPECT_EQ(dos::openRead("C:\\nowhere\\NUL", &handle), dos::kPathNotFound) << "the path still counts";
  EXPECT_EQ(dos::openRead("con.txt", &handle), dos::kOk) << "a name with an extension is a file";
  dos::closeHandle(handle);
  EXPECT_EQ(dos::openRead("nul.c", &handle), dos::kFileNotFound);
}

TEST_F(HostFiles, ADeviceIsNeitherRenamedNorErasedNorRenamedTo) {
  writeFile("work.tmp", "work");
  writeFile("CON", "a host file named CON");
  start();
  EXPECT_EQ(dos::renameFile("work.tmp", "CON"), dos::kAccessDenied);
  EXPECT_EQ(dos::renameFile("work.tmp", "prn"), dos::kAccessDenied);
  // A host file CON does exist, but the plain name means the device, so the rename is refused and
  // the file keeps its content.
  EXPECT_EQ(dos::renameFile("CON", "other.txt"), dos::kAccessDenied);
  EXPECT_EQ(dos::eraseFile("CON"), dos::kAccessDenied);
  EXPECT_EQ(dos::eraseFile("NUL"), dos::kAccessDenied);
  EXPECT_EQ(readFile("work.tmp"), "work");
  EXPECT_EQ(readFile("CON"), "a host file named CON");
  EXPECT_FALSE(exists("prn"));
  // With an extension the name is an ordinary file name, so the same source that was refused twice
  // above can now be renamed.
  EXPECT_EQ(dos::renameFile("work.tmp", "con.tmp"), dos::kOk);
  EXPECT_EQ(dos::renameFile("~43ON", "con.old"), dos::kOk) << "the host file, under its presented name";
  EXPECT_EQ(readFile("con.old"), "a host file named CON");
}

}  // namespace
