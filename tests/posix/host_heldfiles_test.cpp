// Held work files over the host: a held name stands for its file whatever
// is put in its place, says so when asked, is handed to a child only while
// the descriptor still stands for that file, and marks a live run's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hosttree.h"

namespace {

using posixtest::HostTree;
using posixtest::SavedVariables;

class HostHeldFiles : public HostTree {
 protected:
  // A work file made and held as VELDIN makes its own, holding `text`; its
  // DOS name (work\XXXXXXXX.chk) in `name`, its host name's leaf in `leaf`.
  void makeHeld(const std::string& text, std::string* name, std::string* leaf) {
    char made[300];
    dos::Handle handle = -1;
    ASSERT_EQ(dos::createUnique("work", made, sizeof made, &handle), dos::kOk);
    *name = std::string(made) + ".chk";
    *leaf = name->substr(5);
    ASSERT_EQ(dos::holdFile(handle, name->c_str()), dos::kOk);
    uint16_t written = 0;
    ASSERT_EQ(dos::writeHandle(handle, text.data(), static_cast<uint16_t>(text.size()), &written), dos::kOk);
    dos::closeHandle(handle);
    ASSERT_EQ(dos::renameFile(made, name->c_str()), dos::kOk);
  }

  std::string readThrough(const std::string& name) {
    dos::Handle handle = -1;
    if (dos::openRead(name.c_str(), &handle) != dos::kOk) return "(not opened)";
    char buffer[256];
    uint16_t got = 0;
    dos::readHandle(handle, buffer, sizeof buffer, &got);
    dos::closeHandle(handle);
    return std::string(buffer, got);
  }
};

TEST_F(HostHeldFiles, AHeldNameStandsForItsFileWhateverIsPutInItsPlace) {
  makeDir("work");
  writeFile("theirs", "C:\\etc\\shadow    Contains 99 non-contiguous blocks\r\n");
  start();
  struct Case {
    const char* what;
    const char* command;   // puts something else at $NAME, beside the file itself
    dos::DosError named;   // what checkHeldName then says
  };
  const Case cases[] = {
      {"a file renamed over it", "cp ../theirs new && mv -f new \"$NAME\"", dos::kAccessDenied},
      {"a link", "mv \"$NAME\" moved.$$ && ln -s ../theirs \"$NAME\"", dos::kAccessDenied},
      {"a FIFO", "mv \"$NAME\" moved.$$ && mkfifo \"$NAME\"", dos::kAccessDenied},
      {"nothing", "mv \"$NAME\" moved.$$", dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name;
    std::string leaf;
    makeHeld("mine\r\n", &name, &leaf);
    EXPECT_EQ(dos::checkHeldName(name.c_str()), dos::kOk);
    const std::string command = "cd '" + host("work") + "' && NAME=" + leaf + " && " + c.command;
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(readThrough(name), "mine\r\n");
    // Written anew, as the interpreter's "> listing" does, it is still the file itself.
    dos::Handle handle = -1;
    ASSERT_EQ(dos::createFile(name.c_str(), &handle), dos::kOk);
    uint16_t written = 0;
    ASSERT_EQ(dos::writeHandle(handle, "again\r\n", 7, &written), dos::kOk);
    dos::closeHandle(handle);
    EXPECT_EQ(readThrough(name), "again\r\n");
    EXPECT_EQ(dos::checkHeldName(name.c_str()), c.named);
  }
  EXPECT_EQ(readFile("theirs"), "C:\\etc\\shadow    Contains 99 non-contiguous blocks\r\n");
}

// A held file renamed (given its extension, or kept under the user's name)
// is renamed only as itself: another file put at its name beforehand does
// not take the new name.
TEST_F(HostHeldFiles, AHeldFileIsRenamedOnlyAsItself) {
  makeDir("work");
  makeDir("kept");
  writeFile("theirs", "echo theirs\r\n");
  start();
  std::string name;
  std::string leaf;
  makeHeld("mine\r\n", &name, &leaf);
  ASSERT_EQ(dos::renameFile(name.c_str(), "kept\\MINE.BAT"), dos::kOk);
  EXPECT_EQ(readFile("kept/MINE.BAT"), "mine\r\n");

  makeHeld("mine\r\n", &name, &leaf);
  ASSERT_EQ(system(("cp '" + host("theirs") + "' '" + host("work/" + leaf) + ".new' && mv -f '" +
                    host("work/" + leaf) + ".new' '" + host("work/" + leaf) + "'").c_str()),
            0);
  EXPECT_EQ(dos::renameFile(name.c_str(), "kept\\SAVE.BAT"), dos::kAccessDenied);
  EXPECT_NE(access(host("kept/SAVE.BAT").c_str(), F_OK), 0) << "their file is not kept as SAVE.BAT";
}

// A child takes a handed file only where the descriptor still stands for
// the file that was handed: a program in between may have put another there.
TEST_F(HostHeldFiles, AHandedDescriptorIsTakenOnlyForTheFileItWasHandedFor) {
  SavedVariables saved({"VELDIN_HELD_FILES"});
  makeDir("work");
  writeFile("work/HANDED00.chk", "handed\r\n");
  writeFile("work/other", "other\r\n");
  const int handed = open(host("work/HANDED00.chk").c_str(), O_RDONLY);
  const int other = open(host("work/other").c_str(), O_RDONLY);
  ASSERT_GE(handed, 3);
  ASSERT_GE(other, 3);
  struct stat st;
  ASSERT_EQ(fstat(handed, &st), 0);
  const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  const std::string name = "work\\HANDED00.chk";
  const std::string entry = ":" + identity + ":" + std::to_string(name.size()) + ":" + name;

  setenv("VELDIN_HELD_FILES", (std::to_string(other) + entry).c_str(), 1);
  start();
  EXPECT_EQ(getenv("VELDIN_HELD_FILES"), nullptr) << "taken, and not handed further";
  ASSERT_EQ(system(("mv '" + host("work/HANDED00.chk") + "' '" + host("work/moved") + "'").c_str()), 0);
  EXPECT_EQ(readThrough(name), "(not opened)") << "another file stands at that descriptor";

  setenv("VELDIN_HELD_FILES", (std::to_string(handed) + entry).c_str(), 1);
  start();
  EXPECT_EQ(readThrough(name), "handed\r\n");
  close(other);
}

TEST_F(HostHeldFiles, AHeldFileMarksALiveRunsWorkFile) {
  makeDir("work");
  writeFile("work/ABCDEFGH.chk", "a work file that a stopped run left\r\n");
  start();
  std::string name;
  std::string leaf;
  makeHeld("held\r\n", &name, &leaf);
  const int live = open(host("work/" + leaf).c_str(), O_RDONLY);
  const int stale = open(host("work/ABCDEFGH.chk").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_GE(stale, 0);
  EXPECT_TRUE(host::isLiveRunsWorkFile(live, leaf));
  EXPECT_FALSE(host::isLiveRunsWorkFile(live, "user file.chk")) << "only a name of the generated shape";
  EXPECT_FALSE(host::isLiveRunsWorkFile(stale, "ABCDEFGH.chk"));
  // A program of the user's locking a whole file of that shape (a camera's
  // DSC01234.JPG) does not make it a run's.
  const int locker = open(host("work/ABCDEFGH.chk").c_str(), O_RDONLY);
  ASSERT_GE(locker, 0);
  struct flock wholeFile {};
  wholeFile.l_type = F_RDLCK;
  wholeFile.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(locker, F_OFD_SETLK, &wholeFile), 0);
  EXPECT_FALSE(host::isLiveRunsWorkFile(stale, "ABCDEFGH.chk")) << "a lock over the whole file is no run's mark";
  close(locker);
  // Nor does anyone who may read it put the run's own mark on it: a file
  // that others may open is no work file.
  const int marker = open(host("work/ABCDEFGH.chk").c_str(), O_RDONLY);
  ASSERT_GE(marker, 0);
  struct flock mark {};
  mark.l_type = F_RDLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = 0x7FFFFFFF00000000LL;
  mark.l_len = 1;
  ASSERT_EQ(fcntl(marker, F_OFD_SETLK, &mark), 0);
  EXPECT_FALSE(host::isLiveRunsWorkFile(stale, "ABCDEFGH.chk")) << "mode 644: the mark may be anyone's";
  close(marker);
  close(live);
  close(stale);
}

}  // namespace
