// Links and mounts below a drive's root: a link on the way is refused, not
// followed, wherever a name is resolved; a drive mapped onto a linked
// directory stays usable; a mount point is another file system to the
// search; an entry that cannot be read is still found.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "../mounts.h"
#include "hosttree.h"
#include "platform/posix/aheadpool.h"

namespace {

using posixtest::HostTree;
using testmounts::TestMount;

using Names = std::set<std::string>;

// Each test lays out its links or mounts, sets DOSDRIVES where it needs a drive, and only then
// calls start(), because the drives and their roots are taken at that moment. Afterwards the same
// tree is looked at through name resolving, searches, attribute queries and directory changes,
// which have to agree on what a link or a mount point is.
class HostLinks : public HostTree {
 protected:
  // "real" holding a file and a sub-directory, "outside" holding a file of
  // its own, and links to both.
  void makeTree() {
    makeDir("real");
    makeDir("real/sub");
    writeFile("real/file.txt", "inside");
    makeDir("outside");
    writeFile("outside/secret.txt", "outside");
    // One link has a relative target and the other an absolute one, so the tests that use this
    // tree meet both forms.
    ASSERT_EQ(symlink("real", host("link").c_str()), 0);
    ASSERT_EQ(symlink(host("outside").c_str(), host("real/away").c_str()), 0);
  }

  // A refused search and one that matches nothing both give an empty set; `first` keeps the result
  // of the opening call to tell them apart. The loop stops at whatever is not kOk, and the set
  // hides the order of the names and any name delivered twice.
  Names found(const std::string& pattern, uint8_t mask, dos::DosError* first = nullptr) {
    Names names;
    dos::DirSearch search;
    dos::DosError result = dos::firstDirEntry(pattern.c_str(), mask, &search);
    if (first != nullptr) *first = result;
    for (; result == dos::kOk; result = dos::nextDirEntry(&search)) names.insert(search.name);
    return names;
  }

  // The start value 0xFF matches none of the attributes the tests compare with, so a call that
  // failed without writing cannot pass for a right answer.
  uint8_t attributesOf(const std::string& dosName) {
    uint8_t attributes = 0xFF;
    EXPECT_EQ(dos::getAttributes(dosName.c_str(), &attributes), dos::kOk) << dosName;
    return attributes;
  }

  // Runs `body` in a child as the unprivileged user nobody (root passes
  // every permission check) and gives its exit status.
  int asNobody(const std::function<int()>& body) {
    // The rights are given up in a child because a process that has dropped root for good cannot
    // take it back, and the later tests still need it. The child inherits the state that start()
    // set up.
    const pid_t child = fork();
    if (child == 0) {
      // The user goes last: once setuid has given up root, the calls that change the groups would
      // be refused. A test run that is not root skips this and keeps its own user.
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(100);
      // _exit leaves without flushing the copied streams or running exit handlers, so the child
      // never goes on as a second test run. A failed EXPECT in `body` would be lost with the
      // child, so it has to report through its return value, which must fit in 0 to 255.
      _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
};

TEST_F(HostLinks, ALinkOnTheWayIsPathNotFoundEverywhere) {
  makeTree();
  start();
  std::string path;
  // The file does exist behind the link, so the error can come only from the link on the way.
  EXPECT_EQ(host::toHost("link\\file.txt", &path), dos::kPathNotFound);
  EXPECT_EQ(host::toHost((dos("link") + "\\file.txt").c_str(), &path), dos::kPathNotFound)
      << "an absolute name as well";
  EXPECT_EQ(host::toHost("real\\away\\secret.txt", &path), dos::kPathNotFound);
  // "sub" is entered and left again by "..", which leaves real/file.txt; a name with ".." in it is
  // not refused as such.
  EXPECT_EQ(host::toHost("real\\sub\\..\\file.txt", &path), dos::kOk);
  EXPECT_EQ(path, host("real/file.txt"));

  dos::DosError first = 0;
  // The mask 0x3F sets all six DOS attribute bits, so an empty result is not the work of the
  // filter.
  EXPECT_TRUE(found("link\\*.*", 0x3F, &first).empty());
  EXPECT_EQ(first, dos::kPathNotFound);
  EXPECT_TRUE(found("real\\away\\*.*", 0x3F, &first).empty()) << "a link as the searched directory";
  EXPECT_EQ(first, dos::kPathNotFound);

  uint8_t attributes = 0;
  EXPECT_EQ(dos::getAttributes("link\\file.txt", &attributes), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("link"), dos::kPathNotFound);
  EXPECT_EQ(dos::changeDir("real\\away"), dos::kPathNotFound);
  dos::Handle handle = -1;
  EXPECT_EQ(dos::openRead("real\\away\\secret.txt", &handle), dos::kPathNotFound);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root()) << "no refused change moved the process";
}

TEST_F(HostLinks, OpenDirectoryRefusesALinkAtTheEndAndTellsItIsOne) {
  makeTree();
  start();
  host::OpenedDirectory opened;
  // The DOS error is the same for a link and for a plain file; only hostError tells the two apart,
  // with ELOOP for the link and ENOTDIR for the file.
  EXPECT_EQ(host::openDirectory("real\\away", &opened), dos::kPathNotFound);
  EXPECT_EQ(opened.hostError, ELOOP);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_EQ(host::openDirectory("real\\file.txt", &opened), dos::kPathNotFound);
  EXPECT_EQ(opened.hostError, ENOTDIR) << "a file is no link";

  ASSERT_EQ(host::openDirectory("real", &opened), dos::kOk);
  EXPECT_EQ(opened.path, host("real"));
  ASSERT_GE(opened.fd, 0);
  struct stat st;
  // The lookup is relative to the descriptor, and file.txt lies in "real" alone, so it succeeds
  // only if the right directory was opened.
  EXPECT_EQ(fstatat(opened.fd, "file.txt", &st, 0), 0) << "the descriptor is the directory itself";
  close(opened.fd);
}

TEST_F(HostLinks, ADriveMappedOntoALinkedDirectoryStaysUsable) {
  makeTree();
  const std::string drives = "D=" + host("link");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  std::string path;
  EXPECT_EQ(host::toHost("D:\\file.txt", &path), dos::kOk);
  EXPECT_EQ(path, host("real/file.txt")) << "the root's links are resolved at start";
  // The directory bit adds sub-directories to the ordinary files, which is why file.txt is found
  // as well. The link "away" is not admitted by this mask, and the root of a drive gives no "." or
  // "..".
  EXPECT_EQ(found("D:\\*.*", dos::kAttrDirectory), (Names{"file.txt", "sub"}));
  EXPECT_EQ(dos::changeDir("D:\\sub"), dos::kOk);
  EXPECT_EQ(host::toHost("D:\\away\\secret.txt", &path), dos::kPathNotFound)
      << "below the root, links are refused all the same";
}

// A drive whose root appears through a link only after the start: the
// walk still passes over a mount point below it, though the mount table
// names the mount by the link's target.
TEST_F(HostLinks, AMountPointBelowADriveThatAppearsThroughALinkIsStillPassedOver) {
  makeDir("real");
  makeDir("real/plain");
  makeDir("real/bound");
  makeDir("outside");
  const std::string drives = "D=" + host("later");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  TestMount bound = TestMount::bind(host("outside"), host("real/bound"));
  if (!bound.mounted()) GTEST_SKIP() << bound.why();
  ASSERT_EQ(symlink(host("real").c_str(), host("later").c_str()), 0);
  host::ahead::stampEverything();
  std::map<std::string, uint8_t> walked;
  dos::DirSearch search;
  for (dos::DosError e = dos::firstEntryForWalk("D:\\*.*", &search); e == dos::kOk; e = dos::nextDirEntry(&search))
    walked[search.name] = search.attributes;
  EXPECT_EQ(walked, (std::map<std::string, uint8_t>{{"plain", dos::kAttrDirectory},
                                                     {"bound", dos::kAttrDirectory | dos::kAttrSystem}}));
}

TEST_F(HostLinks, TheRootIsKeptOpenFromTheStart) {
  makeTree();
  const std::string drives = "D=" + host("real");
  setenv("DOSDRIVES", drives.c_str(), 1);
  start();
  // The mapped directory is moved away and another put in its place: D:
  // is still the directory it was at the start.
  ASSERT_EQ(rename(host("real").c_str(), host("moved").c_str()), 0);
  makeDir("real");
  writeFile("real/impostor.txt");
  // A search that looked the mapped path up again would find impostor.txt here.
  EXPECT_EQ(found("D:\\*.txt", 0), (Names{"file.txt"}));
}

TEST_F(HostLinks, AMountPointIsASystemDirectoryTheWalkPassesOver) {
  makeDir("tree");
  makeDir("tree/plain");
  makeDir("tree/bound");
  makeDir("tree/ram");
  makeDir("outside");
  writeFile("outside/secret.txt", "outside");
  // The two binds stay on the file system they came from, so a comparison of device numbers would
  // notice only the tmpfs. Mounting takes privileges that a test run may lack; the test is then
  // skipped with the reason.
  TestMount bound = TestMount::bind(host("outside"), host("tree/bound"));
  if (!bound.mounted()) GTEST_SKIP() << bound.why();
  TestMount ram = TestMount::tmpfs(host("tree/ram"));
  if (!ram.mounted()) GTEST_SKIP() << ram.why();
  // The tree's own root is bound below itself, so a walk that went in here would come upon "tree"
  // again inside "tree".
  TestMount ancestor = TestMount::bind(root(), host("tree/plain"));
  if (!ancestor.mounted()) GTEST_SKIP() << ancestor.why();
  start();

  // The walk's search for sub-directories admits no system entry.
  EXPECT_EQ(found(dos("tree") + "\\*.*", dos::kAttrDirectory), (Names{".", ".."}));
  // A query by name and a search for the exact name must give the same two attributes for each
  // kind of mount.
  for (const char* name : {"bound", "ram", "plain"}) {
    EXPECT_EQ(attributesOf(dos("tree") + "\\" + name), dos::kAttrDirectory | dos::kAttrSystem) << name;
    dos::DirSearch search;
    ASSERT_EQ(dos::firstDirEntry((dos("tree") + "\\" + name).c_str(), 0x3F, &search), dos::kOk) << name;
    EXPECT_EQ(search.attributes, dos::kAttrDirectory | dos::kAttrSystem) << name;
  }
  // Inside a mount, its own directories are plain again.
  EXPECT_EQ(found(dos("tree") + "\\plain\\*.*", dos::kAttrDirectory), (Names{".", "..", "tree", "outside"}));
}

TEST_F(HostLinks, EntriesOfADirectoryThatCanBeListedButNotSearchedAreStillFound) {
  makeDir("listonly");
  writeFile("listonly/a.txt", "a");
  makeDir("listonly/sub");
  ASSERT_EQ(mkfifo(host("listonly/pipe").c_str(), 0644), 0);
  // Mode 0444 lets the names be listed but no entry be examined with stat, so the kind of each
  // entry has to come from the listing itself.
  chmod(host("listonly").c_str(), 0444);
  start();
  const std::string pattern = dos("listonly") + "\\*.*";
  const int status = asNobody([&] {
    dos::DirSearch search;
    Names names;
    uint8_t fileAttributes = 0, subAttributes = 0, pipeAttributes = 0;
    for (dos::DosError e = dos::firstDirEntry(pattern.c_str(), 0x3F, &search); e == dos::kOk;
         e = dos::nextDirEntry(&search)) {
      names.insert(search.name);
      if (std::string(search.name) == "a.txt") fileAttributes = search.attributes;
      if (std::string(search.name) == "sub") subAttributes = search.attributes;
      if (std::string(search.name) == "pipe") pipeAttributes = search.attributes;
    }
    // The names are compared first, so an entry that is missing gives 1 and not a wrong attribute.
    // The attributes start at 0, which none of the checks below accepts.
    if (names != Names{".", "..", "a.txt", "sub", "pipe"}) return 1;
    if (fileAttributes != dos::kAttrArchive) return 2;
    if (subAttributes != dos::kAttrDirectory) return 3;
    if (pipeAttributes != dos::kAttrSystem) return 4;
    return 0;
  });
  // The mode is put back before the status is judged, so the directory can be entered again
  // whatever the child found.
  chmod(host("listonly").c_str(), 0755);
  EXPECT_EQ(status, 0) << "1 names, 2 file, 3 sub-directory, 4 FIFO, 100 cannot become nobody";
}

}  // namespace
