// The DOS view of the host's file system: drives, current directories,
// both separators, and the way back from a DOS name to the host path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

class HostPaths : public HostTree {
 protected:
  // A tree with a drive D: mapped onto "data" of the temporary tree.
  void startWithDriveD() {
    makeDir("data");
    makeDir("data/sub");
    writeFile("data/sub/file.txt", "x");
    // "gone" is never made, so E: is a drive that is known but has nothing behind it. That is
    // kDriveNotReady, and not the kInvalidDrive of a letter without a mapping.
    const std::string drives = "D=" + host("data") + ";E=" + host("gone");
    setenv("DOSDRIVES", drives.c_str(), 1);
    start();
  }

  // The result is checked in here, so a test that expects an error can drop the returned path.
  std::string hostOf(const std::string& dosName, dos::DosError expected = dos::kOk) {
    std::string path = "<unset>";
    EXPECT_EQ(host::toHost(dosName.c_str(), &path), expected) << dosName;
    return path;
  }

  std::string currentDir() {
    char out[300];
    EXPECT_EQ(dos::getCurrentDir(out, sizeof out), dos::kOk);
    return out;
  }
};

TEST_F(HostPaths, DriveCIsTheHostRoot) {
  start();
  EXPECT_EQ(host::toDos("/"), "C:\\");
  EXPECT_EQ(host::toDos("/home/u/work"), "C:\\home\\u\\work");
  // The doubled and the trailing slash and the "." fall away, and ".." takes back "x", which
  // leaves home, u and work.
  EXPECT_EQ(host::toDos("/home//u/./x/../work/"), "C:\\home\\u\\work");
  EXPECT_EQ(hostOf("C:\\"), "/");
  EXPECT_EQ(hostOf("c:/usr/bin"), "/usr/bin");
  EXPECT_EQ(hostOf("C:\\usr/bin\\"), "/usr/bin");
  // Without a letter the name belongs to the current drive, which is C: after this start.
  EXPECT_EQ(hostOf("\\usr\\bin"), "/usr/bin");
  EXPECT_EQ(hostOf("/usr/bin"), "/usr/bin") << "a host absolute path is a path on C:";
  EXPECT_EQ(hostOf("C:\\..\\..\\usr"), "/usr") << "no way above a drive's root";
}

TEST_F(HostPaths, StartsInTheHostCurrentDirectory) {
  makeDir("work");
  start();
  EXPECT_EQ(currentDir(), dos());
  EXPECT_EQ(hostOf("work"), host("work"));
  // With no separator after the colon, the name starts from C:'s current directory and not from
  // its root.
  EXPECT_EQ(hostOf("C:work\\new.txt"), host("work/new.txt")) << "the last element may be missing";
  EXPECT_EQ(hostOf(".\\work\\..\\work"), host("work"));
}

TEST_F(HostPaths, MissingDirectoryOnTheWayIsPathNotFound) {
  writeFile("plain.txt");
  start();
  hostOf("nowhere\\file.txt", dos::kPathNotFound);
  // A plain file in the place of a directory gives the same error as a directory that is missing.
  hostOf("plain.txt\\file.txt", dos::kPathNotFound);
  hostOf("Q:\\", dos::kInvalidDrive);
  hostOf("q:file", dos::kInvalidDrive);
}

TEST_F(HostPaths, MoreDrivesFromDosDrives) {
  startWithDriveD();
  // The directory can be named on C: too, but the mapped drive is preferred.
  EXPECT_EQ(host::toDos(host("data")), "D:\\");
  EXPECT_EQ(host::toDos(host("data/sub/file.txt")), "D:\\sub\\file.txt");
  // As text, the path of "database" begins with that of "data"; only a match that ends at a whole
  // element keeps it off D:. It is never made, so the way to a DOS name does not need the file to
  // exist.
  EXPECT_EQ(host::toDos(host("database")), dos("database")) << "a longer name is not inside D:";
  EXPECT_EQ(hostOf("d:\\sub\\file.txt"), host("data/sub/file.txt"));
  EXPECT_EQ(hostOf("D:/sub/file.txt"), host("data/sub/file.txt"));
  EXPECT_EQ(hostOf("D:sub"), host("data/sub")) << "relative to D:'s current directory, its root";
  // The ".." stops at D:'s own root and does not reach the directory that holds "data".
  EXPECT_EQ(hostOf("D:\\..\\.."), host("data"));
  hostOf("E:\\", dos::kDriveNotReady);
  // Even a bare letter: a drive without its medium is not ready when it is
  // made current, so the start-up check finds it before anything is made.
  EXPECT_EQ(dos::changeDir("E:"), dos::kDriveNotReady);
}

TEST_F(HostPaths, BadDosDrivesEntriesAreIgnored) {
  makeDir("data");
  // The good entry stands last, so it is mapped only if the bad ones before it, the empty one
  // among them, do not end the reading.
  const std::string drives = "C=" + host("data") + ";F;G=relative;;h=" + host("data");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  EXPECT_EQ(hostOf("C:\\"), "/") << "C: stays the host root";
  hostOf("F:\\", dos::kInvalidDrive);
  hostOf("G:\\", dos::kInvalidDrive);
  EXPECT_EQ(hostOf("H:\\"), host("data")) << "a lower-case letter maps its drive";
}

TEST_F(HostPaths, EachDriveKeepsItsCurrentDirectory) {
  startWithDriveD();
  makeDir("here");
  // A change that names a drive also makes it the current one, while C: keeps the directory it
  // had.
  EXPECT_EQ(dos::changeDir("D:sub"), dos::kOk);
  EXPECT_EQ(currentDir(), "D:\\sub");
  EXPECT_EQ(dos::changeDir("C:"), dos::kOk);
  EXPECT_EQ(currentDir(), dos());
  // C: is current now, yet the name is resolved from D:'s remembered directory, D:\sub.
  EXPECT_EQ(hostOf("D:file.txt"), host("data/sub/file.txt"));
  EXPECT_EQ(dos::changeDir("here"), dos::kOk);
  EXPECT_EQ(currentDir(), dos("here"));
  EXPECT_EQ(dos::changeDir("d:"), dos::kOk);
  EXPECT_EQ(currentDir(), "D:\\sub");
  EXPECT_EQ(dos::changeDir(".."), dos::kOk);
  EXPECT_EQ(currentDir(), "D:\\");
  // An empty name succeeds and moves nothing.
  EXPECT_EQ(dos::changeDir(""), dos::kOk);
  EXPECT_EQ(currentDir(), "D:\\");
}

TEST_F(HostPaths, ChangeDirMovesTheHostProcessToo) {
  startWithDriveD();
  char cwd[4096];
  EXPECT_EQ(dos::changeDir("D:\\sub"), dos::kOk);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), host("data/sub"));
  // A bare letter takes the process back to the directory remembered for that drive, here the one
  // it started in.
  EXPECT_EQ(dos::changeDir("C:"), dos::kOk);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root());
}

TEST_F(HostPaths, ChangeDirErrors) {
  writeFile("plain.txt");
  start();
  EXPECT_EQ(dos::changeDir("missing"), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("missing\\deeper"), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("plain.txt"), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("Q:"), dos::kInvalidDrive);
  EXPECT_EQ(dos::changeDir("Q:\\x"), dos::kInvalidDrive);
  EXPECT_EQ(currentDir(), dos()) << "a failed change leaves the current directory";
}

TEST_F(HostPaths, ACurrentDirThatDoesNotFitTheBufferIsNotRead) {
  start();
  const std::string whole = dos();
  // The one byte more is for the closing zero. With whole.size() bytes, as in the last call below,
  // the name itself would fit but not its zero, and it is refused instead of cut short.
  std::vector<char> out(whole.size() + 1, 'x');
  EXPECT_EQ(dos::getCurrentDir(out.data(), out.size()), dos::kOk);
  EXPECT_EQ(std::string(out.data()), whole);
  EXPECT_EQ(dos::getCurrentDir(out.data(), whole.size()), dos::kPathNotFound);
}

// The shell sat in a directory that was removed: no other directory stands
// in for it, and nothing above it can be reached from it.
TEST_F(HostPaths, ARemovedCurrentDirIsNotRead) {
  makeDir("gone");
  makeDir("kept");
  // The process stays in the directory after its removal, but the system can no longer give a path
  // for it.
  ASSERT_EQ(chdir(host("gone").c_str()), 0);
  ASSERT_EQ(rmdir(host("gone").c_str()), 0);
  start();
  char out[300] = "untouched";
  EXPECT_EQ(dos::getCurrentDir(out, sizeof out), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("."), dos::kOk) << "the directory itself is still there to stand in";
  EXPECT_EQ(dos::changeDir(".."), dos::kPathNotFound);
  // Choosing the drive again succeeds although its current directory has no name any more; reading
  // that name still fails afterwards.
  EXPECT_EQ(dos::changeDir("C:"), dos::kOk);
  EXPECT_EQ(dos::getCurrentDir(out, sizeof out), dos::kPathNotFound);
  dos::Handle handle = -1;
  // Only the failure matters here, so the test does not fix which error it is.
  EXPECT_NE(dos::createFile("new.txt", &handle), dos::kOk);
  // An absolute name does not depend on the removed directory, so it leads out of it.
  EXPECT_EQ(dos::changeDir((dos("kept")).c_str()), dos::kOk);
  EXPECT_EQ(currentDir(), dos("kept"));
}

}  // namespace

namespace {

// The full name of a file is the one the checker writes for it: the host
// path the name means, in the DOS view, whatever form the name was given in.
TEST_F(HostPaths, TrueNameIsTheFullNameTheCheckerWrites) {
  startWithDriveD();
  writeFile("a b.txt", "x");
  char out[512];
  // The fourth case names a file by way of C: and gets it back on D:, because the mapped drive is
  // preferred for the full name. The last names a file that does not exist, which is no error as
  // long as its directory does.
  const struct {
    std::string name;
    std::string full;
  } cases[] = {
      {"a~20b.txt", dos("a~20b.txt")},
      {".\\data\\..\\a~20b.txt", dos("a~20b.txt")},
      {"D:\\sub\\file.txt", "D:\\sub\\file.txt"},
      {dos("data") + "\\sub\\file.txt", "D:\\sub\\file.txt"},
      {"new.chk", dos("new.chk")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::trueName(c.name.c_str(), out, sizeof out), dos::kOk) << c.name;
    EXPECT_EQ(std::string(out), c.full) << c.name;
    // The expected name is also worked out by the two conversions, to the host and back, so
    // trueName cannot drift from them.
    EXPECT_EQ(std::string(out), host::toDos(hostOf(c.name))) << c.name;
  }
  EXPECT_EQ(dos::trueName("nosuch\\file.txt", out, sizeof out), dos::kPathNotFound);
  // The buffer still held the full name from the last case; a failed call has to empty it, or that
  // name could be taken for the answer.
  EXPECT_EQ(std::string(out), "");
}

}  // namespace
