// VELDIN believes only the files it wrote: its command file renamed over or
// linked away by another user, or its listing replaced while the command
// file runs, changes neither what runs nor what is counted, and is no
// all-clear; a second run in the same directory at the same moment does
// not count the first one's work files; a listing that fills the disk is
// told once. Each run is held at the moment that matters by the interpreter
// it is given (COMSPEC names a script that waits, acts, then runs cmdproc).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../mounts.h"
#include "harness.h"
#include "trees.h"

namespace {

using e2e::lines;
using testmounts::TestMount;

std::vector<std::string> screenLines(const e2e::RunResult& r) { return lines(e2e::withoutBells(r.output)); }

// The fragmented-file lines on the screen, sorted.
std::vector<std::string> fileLinesOf(const e2e::RunResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : screenLines(r))
    if (line.size() >= 2 && line[1] == ':' && line.find("    Contains ") != std::string::npos) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// The lines the checker writes for `paths`, sorted.
std::vector<std::string> expectedLines(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths)
    out.push_back(e2e::dosPath(path) + "    Contains " + std::to_string(e2e::extentPieces(path, nullptr).value_or(0)) +
                  " non-contiguous blocks");
  std::sort(out.begin(), out.end());
  return out;
}

bool existsAt(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether the file holds `text`, waiting for it up to a minute.
bool awaitText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 6000; ++i) {
    if (existsAt(path) && e2e::readFile(path).find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

size_t linesHolding(const e2e::RunResult& r, const std::string& part) {
  const std::vector<std::string> screen = screenLines(r);
  return static_cast<size_t>(
      std::count_if(screen.begin(), screen.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

void writeScript(const std::string& path, const std::string& body) {
  e2e::writeFile(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A shell word holding `text` as it is.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The host path of the work file that the interpreter's " /c NAME" names,
// for the scripts: "C:\a\b.bat" is /a/b.bat.
const char kWorkFileOfTail[] = "host_of() { printf '%s' \"$1\" | sed 's/^C://; s/\\\\/\\//g'; }\n";

// Waits, up to a minute, for a file to appear.
const char kAwait[] = "await() { n=0; while [ ! -e \"$1\" ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done; }\n";

std::vector<std::string> fragmentedTree(const std::string& tree, std::string* why) {
  const std::vector<std::string> files{tree + "/sub/one.dat", tree + "/sub/two.dat", tree + "/three.dat"};
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/sub");
  *why = e2e::makeFragmented(files);
  return files;
}

// A program run as nobody in its own process group, ended with the test.
class Unprivileged {
 public:
  explicit Unprivileged(const std::vector<std::string>& shellArgs) {
    const e2e::Command command = e2e::unprivileged("/bin/sh", shellArgs);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      std::vector<char*> argv{const_cast<char*>(command.program.c_str())};
      for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(command.program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Unprivileged() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  pid_t pid_ = -1;
};

// A shared directory (mode 777, not sticky) that nobody may reach, or why
// the test cannot have one.
std::string whyNoSharedDirectory(const std::string& dir) {
  if (geteuid() != 0) return "only root can run the other user (nobody) beside the run";
  if (access("/usr/bin/inotifywait", X_OK) != 0) return "no inotifywait (inotify-tools)";
  if (std::string why = e2e::whyNotUnprivileged(dir); !why.empty()) return why;
  if (chown(dir.c_str(), 0, 0) != 0 || chmod(dir.c_str(), 0777) != 0) return "cannot make " + dir + " shared";
  return "";
}

// Another user renames a file of their own over the command file, or puts
// a link to it in its place, the moment VELDIN has closed it; the
// interpreter starts only once that is done. What runs is what VELDIN
// wrote: their line never runs, every fragmented file is reported, and the
// run ends with 243, the name having been taken over.
TEST(OwnFiles, ACommandFileRenamedOverOrLinkedByAnotherUserDoesNotRun) {
  for (const std::string how : {"rename", "link"}) {
    SCOPED_TRACE(how);
    e2e::TempDir shared(e2e::extentMapBase());
    e2e::TempDir bin;
    if (std::string why = whyNoSharedDirectory(shared.path()); !why.empty()) GTEST_SKIP() << why;
    std::string why;
    const std::vector<std::string> files = fragmentedTree(shared / "tree", &why);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string proof = shared / "owned";
    const std::string swapped = shared / "swapped";

    // The other user's program: once the command file is closed, its own
    // lines go in under the command file's name.
    const std::string swapper = bin / "swapper";
    writeScript(swapper, "cd " + quoted(shared.path()) + " || exit 1\n" +
                             "inotifywait -m -e close_write --format '%f' . 2>watching | while read -r f; do\n"
                             "  case \"$f\" in *.bat)\n"
                             "    printf 'echo off\\r\\necho owned > %s\\r\\n' " + quoted(e2e::dosPath(proof)) +
                             " > theirs.txt\n"
                             "    if [ " + how + " = link ]; then ln -s theirs.txt new.lnk && mv -f new.lnk \"$f\";\n"
                             "    else mv -f theirs.txt \"$f\"; fi\n"
                             "    : > swapped; exit 0;;\n"
                             "  esac\n"
                             "done\n");
    ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
    const std::string gate = bin / "gate";
    writeScript(gate, std::string(kAwait) + "await " + quoted(swapped) + "\nexec " +
                          quoted(e2e::program("cmdproc")) + " \"$@\"\n");
    Unprivileged other({swapper});
    // The watch stands before the run starts.
    ASSERT_TRUE(awaitText(shared / "watching", "Watches established"));

    const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), {shared / "tree"},
                                                e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", gate),
                                                shared.path());
    ASSERT_TRUE(existsAt(swapped)) << "the other user never swapped:\n" << r.output;
    EXPECT_FALSE(existsAt(proof)) << "the other user's line ran:\n" << r.output;
    EXPECT_EQ(fileLinesOf(r), expectedLines(files)) << r.output;
    EXPECT_EQ(linesHolding(r, "243 : work file replaced while the command file ran - "), 1u) << r.output;
    EXPECT_EQ(r.status, 243) << r.output;
  }
}

// The listing is moved away and replaced by a link to a forged listing, an
// empty file or a FIFO once the interpreter has begun to write it (its
// progress lines go into a pipe that is not read before then, so it cannot
// end sooner). VELDIN reads the listing the interpreter wrote: every
// fragmented file and no line of the forgery, and no all-clear.
TEST(OwnFiles, AListingReplacedWhileTheCommandFileRunsIsNeitherBelievedNorAnAllClear) {
  struct Case {
    const char* name;
    const char* replacement;   // shell command that puts something at "$listing"
  };
  const Case cases[] = {
      {"link", "ln -s \"$FORGED\" \"$listing\""},
      {"empty file", ": > \"$listing\""},
      {"FIFO", "mkfifo \"$listing\""},
  };
  e2e::TempDir top(e2e::extentMapBase());
  std::string why;
  const std::vector<std::string> files = fragmentedTree(top / "tree", &why);
  if (!why.empty()) GTEST_SKIP() << why;
  // More than a pipe's worth of progress lines.
  for (int i = 0; i < 2500; ++i) e2e::makeDir(top / ("tree/d" + std::to_string(i)));
  const std::string forged = top / "forged.chk";
  e2e::writeFile(forged, "C:\\etc\\shadow    Contains 99 non-contiguous blocks\r\n");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir work(e2e::extentMapBase());
    e2e::TempDir bin;
    const std::string interpreter = bin / "interpreter";
    writeScript(interpreter, std::string(kAwait) + "listing=$(ls " + quoted(work.path()) + "/*.chk)\n" +
                                 "FORGED=" + quoted(forged) + "\n" +
                                 "mkfifo " + quoted(bin / "progress") + "\n" +
                                 "exec 9<>" + quoted(bin / "progress") + "\n" +
                                 quoted(e2e::program("cmdproc")) + " \"$@\" 9>&- >" + quoted(bin / "progress") +
                                 " & pid=$!\n"
                                 "n=0; while [ ! -s \"$listing\" ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n"
                                 "kill -0 $pid && mv \"$listing\" \"$listing.written\" && " + c.replacement +
                                 " && : > " + quoted(bin / "replaced") + "\n" +
                                 "cat " + quoted(bin / "progress") + " 9>&- & reader=$!\n"
                                 "wait $pid; status=$?\n"
                                 "exec 9>&-\n"
                                 "wait $reader\n"
                                 "exit $status\n");
    const e2e::RunResult r = e2e::runOnTerminal(
        e2e::program("veldin"), {top / "tree", "/po" + work.path()},
        e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", interpreter), top.path());
    ASSERT_TRUE(existsAt(bin / "replaced")) << "the listing was not replaced:\n" << r.output;
    EXPECT_EQ(r.output.find("shadow"), std::string::npos) << r.output;
    EXPECT_EQ(fileLinesOf(r), expectedLines(files)) << r.output;
    EXPECT_EQ(linesHolding(r, "243 : work file replaced while the command file ran - "), 1u) << r.output;
    EXPECT_EQ(r.status, 243) << r.output;
  }
}

// Two runs in one directory at once, as overlapping cron jobs: each run's
// command file is made fragmented, and neither interpreter starts before
// the other run is that far, nor ends before the other has checked the
// whole tree. Each run counts what filefrag counts, and not the other's
// work files.
TEST(OwnFiles, TwoRunsAtOnceInOneDirectoryEachCountWhatFilefragCounts) {
  e2e::TempDir top(e2e::extentMapBase());
  e2e::TempDir sync;
  std::string why;
  const std::vector<std::string> files = fragmentedTree(top / "tree", &why);
  if (!why.empty()) GTEST_SKIP() << why;
  size_t filefragFragmented = 0;
  for (const std::string& file : files) {
    const std::optional<unsigned> extents = e2e::filefragCount(file);
    if (!extents) GTEST_SKIP() << "no filefrag";
    if (*extents > 1) ++filefragFragmented;
  }
  const std::string remarks = sync / "remarks";
  std::string text;
  while (text.size() < 16384) text += "rem " + std::string(94, 'r') + "\r\n";
  e2e::writeFile(remarks, text);

  // Each interpreter appends remarks to its own command file in turns with
  // a file outside the tree, so that the command file lies in pieces.
  const std::string interpreter = sync / "interpreter";
  writeScript(interpreter,
              std::string(kWorkFileOfTail) + kAwait + "bat=$(host_of \"$2\")\n" +
                  "i=0\nwhile [ $i -lt 16 ]; do\n"
                  "  dd if=" + quoted(remarks) + " of=\"$bat\" bs=16384 count=1 oflag=append conv=notrunc,fsync 2>/dev/null\n"
                  "  dd if=/dev/zero of=" + quoted(top / "beside") +
                  ".$ME bs=16384 count=1 oflag=append conv=notrunc,fsync 2>/dev/null\n"
                  "  i=$((i + 1))\ndone\n"
                  "/usr/sbin/filefrag \"$bat\" > " + quoted(sync.path()) + "/pieces.$ME\n"
                  ": > " + quoted(sync.path()) + "/ready.$ME; await " + quoted(sync.path()) + "/ready.$OTHER\n" +
                  quoted(e2e::program("cmdproc")) + " \"$@\"; status=$?\n"
                  ": > " + quoted(sync.path()) + "/done.$ME; await " + quoted(sync.path()) + "/done.$OTHER\n"
                  "exit $status\n");
  auto runAs = [&](const std::string& me, const std::string& other, e2e::RunResult* result) {
    e2e::Environment env = e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", interpreter);
    env = e2e::withVariable(env, "ME", me);
    env = e2e::withVariable(env, "OTHER", other);
    *result = e2e::runOnTerminal(e2e::program("veldin"), {}, env, top / "tree");
  };
  e2e::RunResult first;
  e2e::RunResult second;
  std::thread a(runAs, "a", "b", &first);
  std::thread b(runAs, "b", "a", &second);
  a.join();
  b.join();

  for (const char* me : {"a", "b"}) {
    const std::string pieces = e2e::readFile(sync / (std::string("pieces.") + me));
    if (pieces.find(": 1 extent found") != std::string::npos) GTEST_SKIP() << "a command file stayed in one piece";
  }
  for (const e2e::RunResult* r : {&first, &second}) {
    EXPECT_EQ(fileLinesOf(*r), expectedLines(files)) << r->output;
    EXPECT_EQ(fileLinesOf(*r).size(), filefragFragmented) << r->output;
    EXPECT_EQ(r->status, static_cast<int>(filefragFragmented)) << r->output;
  }
}

// The listing's disk is full from the first line: the failed write is told
// once, with its error, not once for each directory, and the run ends with
// 243 after its totals.
TEST(OwnFiles, AListingOnAFullDiskIsToldOnce) {
  e2e::TempDir top(e2e::extentMapBase());
  e2e::TempDir bin;
  const std::string ram = top / "ram";
  e2e::makeDir(ram);
  TestMount mount = TestMount::tmpfs(ram);
  if (!mount.mounted()) GTEST_SKIP() << mount.why();
  e2e::makeDir(top / "tree");
  for (int i = 0; i < 300; ++i) e2e::makeDir(top / ("tree/d" + std::to_string(i)));
  // Once the command file is written, the rest of the disk is taken.
  const std::string interpreter = bin / "interpreter";
  writeScript(interpreter, "dd if=/dev/zero of=" + quoted(ram + "/fill") + " bs=65536 2>/dev/null\nexec " +
                               quoted(e2e::program("cmdproc")) + " \"$@\"\n");
  const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), {top / "tree", "/po" + ram},
                                              e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", interpreter),
                                              top.path());
  EXPECT_EQ(linesHolding(r, "cannot write"), 1u) << r.output;
  EXPECT_EQ(linesHolding(r, "(error 101)"), 1u) << r.output;
  EXPECT_EQ(linesHolding(r, "243 : CHKDSK command terminated by 0 with errorlevel "), 1u) << r.output;
  EXPECT_EQ(linesHolding(r, "fragmentation file  count = 0"), 1u) << r.output;
  EXPECT_EQ(r.status, 243) << r.output;
}

}  // namespace
