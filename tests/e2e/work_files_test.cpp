// What a run leaves of its own: whatever ends it short of SIGKILL (a signal,
// a typed break, a reader that went away, a runtime stop, a refusal at the
// gate), its work files and an unfilled host list are gone, and a file of
// another user's that took a work file's name stays. Where the current
// directory cannot hold the work files they are made in the temporary
// directory, a kept one copied out across file systems. On a file system
// without extent maps the run's own files are named nowhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "../mounts.h"
#include "harness.h"
#include "stoprun.h"
#include "trees.h"

namespace {

using testmounts::TestMount;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr int kBreakStatus = 255;
constexpr int kFailedOperationStatus = 250;

void writeScript(const std::string& path, const std::string& body) {
  e2e::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// The lines of a run's output, bells left out.
std::vector<std::string> outputLines(const std::string& text) { return e2e::lines(e2e::withoutBells(text)); }

// A work file's name as the run makes it: eight letters and digits, with or
// without its extension yet.
bool namesAWorkFile(const std::string& text) {
  static const std::regex workFile("(^|[\\\\/])[A-Z0-9]{8}(\\.(bat|chk))?($|[^A-Za-z0-9.])");
  return std::regex_search(text, workFile);
}

// The lines of `text` that name a work file, except the two that announce
// them at the start of the command file's run and the listing's first.
std::vector<std::string> linesNamingWorkFiles(const std::string& text) {
  std::vector<std::string> naming;
  bool announced = false;
  for (const std::string& line : outputLines(text)) {
    const bool announcing = line.rfind("VELDIN temp ", 0) == 0 || line.rfind("initialize ", 0) == 0 ||
                            (announced && line.rfind("            ", 0) == 0);
    announced = line.rfind("VELDIN temp ", 0) == 0;
    if (!announcing && namesAWorkFile(line)) naming.push_back(line);
  }
  return naming;
}

struct Ended {
  std::string output;   // the terminal's, or standard output and error together
  int status = -1;
};

// ---- Every way a run is stopped or refused ---------------------------------

class StoppedRunLeaves;

// Whether the run's output shows the walk's heading.
enum class Walk { kBegun, kNotBegun, kUnseen };

struct StopCase {
  const char* name;
  std::function<Ended(StoppedRunLeaves&)> run;
  int status;
  std::vector<std::string> shown;      // texts the output holds
  std::vector<std::string> planted;    // files of the user's in the work directory beforehand
  Walk walk = Walk::kBegun;            // whether the run ended before the command file was begun
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedRunLeaves : public ::testing::TestWithParam<StopCase> {
 public:
  // A run in the work directory over itself, asking for a host list.
  std::vector<std::string> args(std::vector<std::string> more) const {
    more.insert(more.begin(), "--host-list=" + hostList);
    return more;
  }

  // The real interpreter carries out a batch file that starts a program
  // that shows its marker and waits: a child of VELDIN runs while the
  // signal comes.
  e2e::Environment waitingInterpreter() {
    writeScript(top / "bin/waiter", "printf 'running\\r\\n'; exec sleep 30");
    e2e::writeFile(top / "job.bat", "@echo off\r\n" + e2e::dosPath(top / "bin/waiter") + "\r\n");
    writeScript(top / "bin/shell",
                "exec '" + e2e::program("cmdproc") + "' /c '" + e2e::dosPath(top / "job.bat") + "'");
    return e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", e2e::dosPath(top / "bin/shell"));
  }

  // The verify run's checker shows its marker and waits.
  e2e::Environment waitingChecker() {
    writeScript(top / "bin/chkdsk.com", "printf 'checking\\r\\n'; exec sleep 30");
    return e2e::withVariable(e2e::standardEnvironment(), "PATH", top / "bin" + ":/usr/bin:/bin");
  }

  Ended signalled(int signal) {
    const e2e::StoppedRun r = e2e::runOnTerminalAndSignal(e2e::program("veldin"), args({}), waitingInterpreter(),
                                                          work, "running", signal, e2e::SendWhen::kMarkerShown);
    EXPECT_TRUE(r.sent) << r.output;
    return {r.output, r.status};
  }

  e2e::TempDir top{e2e::extentMapBase()};
  const std::string work = top / "work";
  const std::string hostList = top / "frag.list";
};

TEST_P(StoppedRunLeaves, NothingOfItsOwn) {
  const StopCase& c = GetParam();
  e2e::makeDir(top / "bin");
  e2e::makeDir(work);
  e2e::makeDir(work + "/sub");
  e2e::writeFile(work + "/sub/a.txt", "one block\r\n");
  for (const std::string& name : c.planted) e2e::writeFile(work + "/" + name, "the user's\r\n");
  std::vector<std::string> before = e2e::entries(work);

  const Ended r = c.run(*this);

  EXPECT_EQ(r.status, c.status) << r.output;
  for (const std::string& text : c.shown) EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  if (c.walk != Walk::kUnseen) {
    EXPECT_EQ(r.output.find("building CHKDSK command file") != std::string::npos, c.walk == Walk::kBegun) << r.output;
  }
  EXPECT_EQ(e2e::entries(work), before) << "the run left files of its own";
  EXPECT_EQ(access(hostList.c_str(), F_OK), -1) << "a host list that no scan filled";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StoppedRunLeaves,
    ::testing::Values(
        StopCase{"CtrlCTypedDuringTheVerifyRun",
                 [](StoppedRunLeaves& t) {
                   const e2e::RunResult r = e2e::runOnTerminalWithBreak(e2e::program("veldin"), t.args({}),
                                                                        t.waitingChecker(), t.work, "checking");
                   return Ended{r.output, r.status};
                 },
                 231, {"231 : verify CHKDSK terminated by 1"}, {}, Walk::kNotBegun},
        StopCase{"SigtermWhileTheInterpreterRuns", [](StoppedRunLeaves& t) { return t.signalled(SIGTERM); },
                 kBreakStatus, {"running"}, {}},
        StopCase{"SighupWhileTheInterpreterRuns", [](StoppedRunLeaves& t) { return t.signalled(SIGHUP); },
                 kBreakStatus, {"running"}, {}},
        StopCase{"SigquitWhileTheInterpreterRuns", [](StoppedRunLeaves& t) { return t.signalled(SIGQUIT); },
                 kBreakStatus, {"running"}, {}},
        StopCase{"ReaderGoneAfterTenBytes",
                 [](StoppedRunLeaves& t) {
                   const e2e::StoppedRun r = e2e::runIntoClosingReader(e2e::program("veldin"), t.args({}),
                                                                       e2e::standardEnvironment(), t.work,
                                                                       " \nshell t");
                   EXPECT_TRUE(r.sent);
                   return Ended{r.output, r.status};
                 },
                 kFailedOperationStatus, {}, {}, Walk::kUnseen},
        StopCase{"RuntimeStopInTheWalk",
                 [](StoppedRunLeaves& t) {
                   std::vector<std::string> shell{"-c", "ulimit -s 512 && exec \"$0\" \"$@\"", e2e::program("veldin")};
                   for (const std::string& arg : t.args({})) shell.push_back(arg);
                   const e2e::RunResult r = e2e::runOnTerminal("/bin/sh", shell, e2e::standardEnvironment(), t.work);
                   return Ended{r.output, r.status};
                 },
                 202, {"Runtime error 202 at 0005:0001."}, {}},
        StopCase{"ExistingSaveFileAtTheGate",
                 [](StoppedRunLeaves& t) {
                   const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), t.args({"/fokept.bat"}),
                                                               e2e::standardEnvironment(), t.work);
                   return Ended{r.output, r.status};
                 },
                 207, {"207 : file kept.bat already exists - use /ow+"}, {"kept.bat"}, Walk::kNotBegun},
        StopCase{"HostListInAMissingDirectory",
                 [](StoppedRunLeaves& t) {
                   const e2e::RunResult r =
                       e2e::runOnTerminal(e2e::program("veldin"), {"--host-list=" + t.top / "missing/x.list"},
                                          e2e::standardEnvironment(), t.work);
                   return Ended{r.output, r.status};
                 },
                 kFailedOperationStatus,
                 {"Runtime error 003 at 0007:0001.", "veldin: cannot make the host list ", "/missing/x.list: No such file or directory"},
                 {}, Walk::kNotBegun},
        StopCase{"NoBatchRun",
                 [](StoppedRunLeaves& t) {
                   const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), t.args({"/ck-"}),
                                                               e2e::standardEnvironment(), t.work);
                   return Ended{r.output, r.status};
                 },
                 0, {"fragmentation file  count = 0"}, {}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// ---- A shared directory ----------------------------------------------------

// In a directory that everyone may write, another user's file has taken the
// listing's name while the run went on: the stopped run removes its own
// command file and leaves that file as it is.
TEST(WorkFilesInASharedDirectory, AnotherUsersFileUnderAWorkFilesNameStays) {
  e2e::TempDir top(e2e::extentMapBase());
  const std::string shared = top / "shared";
  e2e::makeDir(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  e2e::makeDir(top / "tree");
  e2e::makeDir(top / "bin");
  // The interpreter stands in for the other user: the listing's name is
  // given to a file of theirs before the run goes on.
  writeScript(top / "bin/shell", "for f in '" + shared + "'/????????.chk; do rm -f \"$f\"; printf other > \"$f\";"
                                 " chown " + std::to_string(kNobody) + ":" + std::to_string(kNoGroup) +
                                 " \"$f\" 2>/dev/null; done\nprintf 'running\\r\\n'; exec sleep 30");
  const e2e::Environment env =
      e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", e2e::dosPath(top / "bin/shell"));

  const e2e::StoppedRun r = e2e::runOnTerminalAndSignal(e2e::program("veldin"), {top / "tree", "/po" + shared}, env,
                                                        top.path(), "running", SIGTERM, e2e::SendWhen::kMarkerShown);
  ASSERT_TRUE(r.sent) << r.output;
  EXPECT_EQ(r.status, kBreakStatus) << r.output;
  const std::vector<std::string> left = e2e::entries(shared);
  ASSERT_EQ(left.size(), 1u) << "the command file is gone, the other user's file stays";
  EXPECT_TRUE(namesAWorkFile(left[0]) && left[0].substr(8) == ".chk") << left[0];
  EXPECT_EQ(e2e::readFile(shared + "/" + left[0]), "other");
}

// ---- Where the current directory cannot hold the work files -----------------

// Runs as nobody (as the user, when the tests do not run as root) in a
// tree that the user may read but not write.
class WorkFilesElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::makeDir(tmp);
    e2e::makeDir(out);
    if (const std::string why = e2e::whyNotUnprivileged(top.path()); !why.empty()) GTEST_SKIP() << why;
    // Made after the hand-over: the user's own only where the tests do not run as root.
    e2e::makeDir(tree);
    e2e::writeFile(tree + "/a.txt", "one block\r\n");
    ASSERT_EQ(chmod(tree.c_str(), 0555), 0);
  }

  void TearDown() override { chmod(tree.c_str(), 0755); }

  e2e::RunResult veldin(const std::vector<std::string>& args, const e2e::Environment& env,
                        const std::string& cwd) const {
    const e2e::Command command = e2e::unprivileged(e2e::program("veldin"), args);
    return e2e::runPiped(command.program, command.args, env, cwd);
  }

  static e2e::Environment withTmpdir(const std::string& value) {
    return value.empty() ? e2e::standardEnvironment()
                         : e2e::withVariable(e2e::standardEnvironment(), "TMPDIR", value);
  }

  e2e::TempDir top{e2e::extentMapBase()};
  const std::string tmp = top / "tmp";   // the user's own
  const std::string out = top / "out";   // the user's own
  const std::string tree = top / "tree";
};

TEST_F(WorkFilesElsewhere, TheyAreMadeInTheTemporaryDirectoryAndTheUserIsTold) {
  struct Case {
    const char* what;
    std::string tmpdir;   // TMPDIR, "" for none
    std::string used;     // where the work files go
  };
  const Case cases[] = {
      {"TMPDIR absolute and writable", tmp, tmp},
      {"no TMPDIR", "", "/tmp"},
      {"TMPDIR relative", "tmp", "/tmp"},
      {"TMPDIR not writable", tree, "/tmp"},
      {"TMPDIR missing", top / "missing", "/tmp"},
  };
  const std::vector<std::string> treeBefore = e2e::entries(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const e2e::RunResult r = veldin({}, withTmpdir(c.tmpdir), tree);
    EXPECT_EQ(outputLines(r.errors),
              (std::vector<std::string>{"veldin: the current directory cannot hold the work files (Permission "
                                        "denied); they are made in " + c.used}))
        << r.errors;
    EXPECT_NE(r.output.find("fragmentation file  count = 0"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(e2e::entries(tree), treeBefore);
    EXPECT_TRUE(e2e::entries(tmp).empty()) << "the work files are gone";
  }
}

// A kept file goes where the user names it, a name alone meaning the
// current directory, which is also where the check for an existing one
// looks.
TEST_F(WorkFilesElsewhere, AKeptFileIsNamedFromTheCurrentDirectory) {
  const e2e::RunResult named = veldin({"/fokept.bat"}, withTmpdir(tmp), tree);
  EXPECT_NE(named.output.find(" to " + e2e::dosPath(tree) + "\\kept.bat"), std::string::npos) << named.output;
  EXPECT_NE(named.output.find("237 : error 5 renaming "), std::string::npos) << named.output;
  EXPECT_EQ(named.status, 237);
  EXPECT_TRUE(e2e::entries(tmp).empty()) << "the work file that could not be kept is gone";

  chmod(tree.c_str(), 0755);
  e2e::writeFile(tree + "/kept.bat", "the user's");
  chmod(tree.c_str(), 0555);
  const e2e::RunResult refused = veldin({"/fokept.bat"}, withTmpdir(tmp), tree);
  EXPECT_NE(refused.output.find("207 : file kept.bat already exists - use /ow+"), std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.status, 207);
  EXPECT_EQ(e2e::readFile(tree + "/kept.bat"), "the user's");
  EXPECT_TRUE(e2e::entries(tmp).empty());
}

// A /po directory that cannot hold them is no reason to go elsewhere: the
// run ends with the allocation errors, and the user learns which
// directory refused them and why.
TEST_F(WorkFilesElsewhere, ADirectoryAskedForThatCannotHoldThemIsAnError) {
  const e2e::RunResult r = veldin({"/po" + tree}, withTmpdir(tmp), out);
  EXPECT_NE(r.output.find("222 : error allocating BAT file - #A-   5"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("225 : error allocating CHK file - #A-   5"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 225);
  EXPECT_EQ(outputLines(r.errors),
            (std::vector<std::string>{"veldin: the directory " + tree +
                                          " cannot hold the work files (Permission denied)"}))
      << r.errors;
  EXPECT_TRUE(e2e::entries(tmp).empty());
  EXPECT_TRUE(e2e::entries(out).empty());
}

// With the temporary directory on another file system, a kept command file
// and listing are copied to the names given, and nothing stays behind.
TEST_F(WorkFilesElsewhere, KeptFilesAreCopiedFromAnotherFileSystem) {
  const std::string ram = top / "ram";
  e2e::makeDir(ram);
  TestMount mount = TestMount::tmpfs(ram);
  if (!mount.mounted()) GTEST_SKIP() << mount.why();
  if (geteuid() == 0) {
    ASSERT_EQ(chown(ram.c_str(), kNobody, kNoGroup), 0);
  }

  const e2e::RunResult r = veldin({"/fo" + out + "/kept.bat", "/co" + out + "/kept.chk"}, withTmpdir(ram), tree);
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(outputLines(r.errors),
            (std::vector<std::string>{"veldin: the current directory cannot hold the work files (Permission "
                                      "denied); they are made in " + ram}));
  EXPECT_NE(e2e::readFile(out + "/kept.bat").find("chkdsk " + e2e::dosPath(tree) + "\\*.*"), std::string::npos)
      << "the command file";
  EXPECT_NE(e2e::readFile(out + "/kept.chk").find(e2e::dosPath(tree)), std::string::npos) << "the listing";
  EXPECT_TRUE(e2e::entries(ram).empty()) << "the work files are gone from the temporary directory";
}

// A current directory on a read-only mount sends the work files to the
// temporary directory too, whoever runs.
TEST(WorkFilesOnAReadOnlyMount, AreMadeInTheTemporaryDirectory) {
  e2e::TempDir top(e2e::extentMapBase());
  const std::string tree = top / "tree", frozen = top / "frozen", tmp = top / "tmp";
  e2e::makeDir(tree);
  e2e::makeDir(frozen);
  e2e::makeDir(tmp);
  e2e::writeFile(tree + "/a.txt", "one block\r\n");
  TestMount mount = TestMount::bind(tree, frozen);
  if (!mount.mounted()) GTEST_SKIP() << mount.why();
  if (::mount(nullptr, frozen.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot make the bind mount read-only: " << std::strerror(errno);

  const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), {}, e2e::withVariable(e2e::standardEnvironment(),
                                                                                       "TMPDIR", tmp), frozen);
  EXPECT_EQ(outputLines(r.errors),
            (std::vector<std::string>{"veldin: the current directory cannot hold the work files (Read-only file "
                                      "system); they are made in " + tmp}))
      << r.errors;
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(e2e::entries(tree), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(e2e::entries(tmp).empty());
}

// ---- A file system without extent maps ----------------------------------------

// The work files lie in the tree on a tmpfs: the run's own files are named
// in no line it writes and in no line of its listing, and the status is
// the tree's.
TEST(WorkFilesOnTmpfs, NoLineNamesThem) {
  e2e::TempDir top(e2e::extentMapBase());
  const std::string ram = top / "ram";
  e2e::makeDir(ram);
  TestMount mount = TestMount::tmpfs(ram);
  if (!mount.mounted()) GTEST_SKIP() << mount.why();
  e2e::makeDir(ram + "/sub");

  const e2e::RunResult r =
      e2e::runPiped(e2e::program("veldin"), {"/co" + top / "listing.chk"}, e2e::standardEnvironment(), ram);
  const std::string listing = e2e::readFile(top / "listing.chk");
  for (const std::string& text : {r.output, r.errors, listing})
    EXPECT_EQ(linesNamingWorkFiles(text), std::vector<std::string>{});
  const size_t announcement = r.output.find("VELDIN temp ");
  ASSERT_NE(announcement, std::string::npos) << r.output;
  EXPECT_TRUE(namesAWorkFile(r.output.substr(announcement, r.output.find('\n', announcement) - announcement)))
      << "the names are known for what they are";
  EXPECT_NE(listing.find(e2e::dosPath(ram + "/sub")), std::string::npos) << listing;
  EXPECT_EQ(r.output.find("cannot examine"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(e2e::entries(ram), std::vector<std::string>{"sub"});
}

}  // namespace
