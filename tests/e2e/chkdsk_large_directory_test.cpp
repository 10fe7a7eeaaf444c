// One large directory, whose entries the checker examines on several
// threads: the report and the complaints are those of the one-by-one
// examination, byte for byte and in the directory's listing order, through
// chkdsk.com and through the interpreter's own check alike.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../mounts.h"
#include "harness.h"
#include "trees.h"

namespace {

using e2e::lines;

// Far more entries than one reading of the directory returns, and than the
// checker examines alone before it hands the rest out in chunks.
constexpr int kFiles = 4000;

// The names of `dir` in the order the directory lists them, "." and ".."
// left out: the order the checker reports in.
std::vector<std::string> listingOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::vector<std::string> fileLines(const std::string& report) {
  std::vector<std::string> out;
  for (const std::string& line : lines(report))
    if (e2e::isFileLine(line)) out.push_back(line);
  return out;
}

e2e::Environment environment(bool sequential) {
  const e2e::Environment env = e2e::standardEnvironment();
  return sequential ? e2e::withVariable(env, "VELDIN_SEQUENTIAL", "1") : env;
}

class ChkdskLargeDirectory : public ::testing::Test {
 protected:
  // kFiles small files in "big", with a sub-directory, a symbolic link, a
  // FIFO and, where root may mount, a file mounted from elsewhere among
  // them; the files at `fragmentedAt` and `lockedAt` (places in the
  // listing, moved on to the next plain file) are made fragmented and
  // unreadable to nobody. Empty, or why the test cannot run.
  std::string makeBig(const std::vector<size_t>& fragmentedAt, const std::vector<size_t>& lockedAt) {
    e2e::makeDir(big);
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, "/e%05d.dat", i);
      e2e::writeFile(big + name, "one block\n");
    }
    e2e::makeDir(big + "/sub.dir");
    if (symlink("e00000.dat", (big + "/link.dat").c_str()) != 0) return "cannot make a symbolic link";
    if (mkfifo((big + "/pipe.dat").c_str(), 0644) != 0) return "cannot make a FIFO";
    e2e::writeFile(dir / "outside.dat", "mounted over an entry\n");
    e2e::writeFile(big + "/bound.dat", "");
    bound.emplace(testmounts::TestMount::bind(dir / "outside.dat", big + "/bound.dat"));

    e2e::makeDir(dir / "small");
    e2e::writeFile(dir / "small/one.txt", "one\n");
    order = listingOrder(big);
    auto plainFileAt = [&](size_t place) {
      place = std::min(place, order.size() - 1);
      while (order[place][0] != 'e') place = (place + 1) % order.size();
      return place;
    };
    std::vector<std::string> fragmentedPaths;
    for (size_t place : fragmentedAt) {
      place = plainFileAt(place);
      fragmented.insert(order[place]);
      fragmentedPaths.push_back(big + "/" + order[place]);
    }
    if (std::string why = e2e::makeFragmented(fragmentedPaths); !why.empty()) return why;
    if (std::string why = e2e::whyNotUnprivileged(dir.path()); !why.empty()) return why;
    for (size_t place : lockedAt) {
      place = plainFileAt(place);
      if (fragmented.count(order[place]) != 0) continue;
      locked.insert(order[place]);
      chmod((big + "/" + order[place]).c_str(), 0);
    }
    return "";
  }

  // The fragmented files' lines and the complaints, in listing order.
  std::vector<std::string> expectedFileLines() const {
    std::vector<std::string> out;
    for (const std::string& name : order)
      if (fragmented.count(name) != 0) out.push_back(e2e::fileLine(big + "/" + name));
    return out;
  }
  std::string expectedComplaints() const {
    std::string out;
    for (const std::string& name : order)
      if (locked.count(name) != 0)
        out += "chkdsk: cannot examine " + e2e::dosPath(big + "/" + name) + ": Permission denied\n";
    return out;
  }

  e2e::RunResult checker(bool sequential) {
    const e2e::Command command = e2e::unprivileged(e2e::program("chkdsk.com"), {e2e::dosPath(big) + "\\*.*"});
    e2e::RunResult r = e2e::runPiped(command.program, command.args, environment(sequential), dir.path());
    r.output = e2e::withoutVolumeFigures(r.output);
    return r;
  }

  // The interpreter checks a small directory first, so that the large one's
  // check may be carried out ahead on a worker, then the large one at its
  // own line; the listing both append to, its volume figures left out.
  e2e::RunResult interpreter(bool sequential,
                             const std::string& batch = "@chkdsk small\\*.* >> L.CHK\r\n@chkdsk big\\*.* >> L.CHK\r\n"
                                                        "@chkdsk small\\*.* >> L.CHK\r\n@chkdsk big\\*.* >> L.CHK\r\n") {
    e2e::writeFile(dir / "C.BAT", batch);
    const e2e::Command command = e2e::unprivileged(e2e::program("cmdproc"), {"/c", "C.BAT"});
    e2e::RunResult r = e2e::runPiped(command.program, command.args, environment(sequential), dir.path());
    r.output = e2e::withoutVolumeFigures(e2e::readFile(dir / "L.CHK"));
    unlink((dir / "L.CHK").c_str());
    return r;
  }

  e2e::TempDir dir{e2e::extentMapBase()};
  std::string big = dir / "big";
  std::optional<testmounts::TestMount> bound;   // a file mounted over "big/bound.dat", where root may
  std::vector<std::string> order;   // the entries of "big" as it lists them
  std::set<std::string> fragmented;
  std::set<std::string> locked;
};

TEST_F(ChkdskLargeDirectory, ReportsAsTheOneByOneExaminationInListingOrder) {
  // The first entry, the middle (still examined alone), those about the
  // change to chunks (2048 examined alone, then chunks of 256) and about
  // chunk borders, the last; unreadable ones among them.
  const size_t middle = kFiles / 2;
  const std::vector<size_t> fragmentedAt{0, middle, 2047, 2048, 2049, 2303, 2304, 2305, 2048 + 256 * 5, kFiles + 3};
  const std::vector<size_t> lockedAt{1, middle + 1, 2050, 2048 + 256 * 3 - 1, 2048 + 256 * 3, kFiles + 2};
  if (std::string why = makeBig(fragmentedAt, lockedAt); !why.empty()) GTEST_SKIP() << why;
  ASSERT_GE(fragmented.size(), 8u);
  ASSERT_GE(locked.size(), 4u);

  const e2e::RunResult sequential = checker(true);
  const e2e::RunResult spread = checker(false);
  EXPECT_EQ(sequential.status, 1) << sequential.errors;
  EXPECT_EQ(fileLines(sequential.output), expectedFileLines());
  EXPECT_EQ(sequential.errors, expectedComplaints());
  EXPECT_EQ(spread.status, sequential.status);
  EXPECT_EQ(spread.output, sequential.output);
  EXPECT_EQ(spread.errors, sequential.errors);
  EXPECT_EQ(fileLines(spread.output), expectedFileLines());
  EXPECT_NE(spread.output.find(std::to_string(locked.size()) + " specified file(s) not examined."),
            std::string::npos)
      << spread.output;

  const e2e::RunResult lineByLine = interpreter(true);
  const e2e::RunResult ahead = interpreter(false);
  const size_t first = lineByLine.output.find(sequential.output);
  ASSERT_NE(first, std::string::npos) << lineByLine.output;
  EXPECT_NE(lineByLine.output.find(sequential.output, first + 1), std::string::npos) << lineByLine.output;
  EXPECT_EQ(ahead.output, lineByLine.output);
  EXPECT_EQ(ahead.errors, lineByLine.errors);
  EXPECT_EQ(ahead.status, lineByLine.status);
}

// A check carried out ahead whose line then runs no check (its listing
// cannot be opened) is dropped while its chunks are out, and the next line,
// which changes a file, drains the pool: the check's own thread examines
// what no worker has begun, and nothing of it shows.
TEST_F(ChkdskLargeDirectory, ACheckAheadDroppedWhileItsChunksAreOutChangesNothing) {
  if (std::string why = makeBig({kFiles / 3}, {kFiles / 2}); !why.empty()) GTEST_SKIP() << why;
  const std::string batch =
      "@chkdsk small\\*.* >> L.CHK\r\n@chkdsk big\\*.* >> NOSUCH\\L.CHK\r\n@echo changed> E.TXT\r\n"
      "@chkdsk big\\*.* >> L.CHK\r\n@chkdsk big\\*.* >> NOSUCH\\L.CHK\r\n@chkdsk small\\*.* >> L.CHK\r\n";
  const e2e::RunResult lineByLine = interpreter(true, batch);
  EXPECT_NE(lineByLine.output.find("1 specified file(s) not examined."), std::string::npos) << lineByLine.output;
  for (int round = 0; round < 5; ++round) {
    const e2e::RunResult ahead = interpreter(false, batch);
    EXPECT_EQ(ahead.output, lineByLine.output);
    EXPECT_EQ(ahead.errors, lineByLine.errors);
    EXPECT_EQ(ahead.status, lineByLine.status);
  }
}

TEST_F(ChkdskLargeDirectory, WorkersExamineTheEntriesOfOneDirectory) {
  const std::string strace = e2e::straceProgram();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "one core runs no worker";
  if (std::string why = makeBig({}, {}); !why.empty()) GTEST_SKIP() << why;
  // The threads that read an entry's status: each line of strace's log is
  // one call, the number of the thread that made it first.
  auto threadsExamining = [&](bool sequential) {
    const std::string log = dir / "strace.log";
    const e2e::RunResult r =
        e2e::runPiped(strace, {"-f", "-qq", "-e", "trace=statx", "-o", log, e2e::program("chkdsk.com"),
                               e2e::dosPath(big) + "\\*.*"},
                      environment(sequential), dir.path());
    std::set<std::string> threads;
    for (const std::string& line : lines(e2e::readFile(log))) {
      if (line.find("\"e0") == std::string::npos) continue;
      threads.insert(line.substr(0, line.find(' ')));
    }
    unlink(log.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    return threads.size();
  };
  const size_t sequential = threadsExamining(true);
  if (sequential == 0) GTEST_SKIP() << "strace traces nothing here (no ptrace in this container?)";
  EXPECT_EQ(sequential, 1u);
  EXPECT_GE(threadsExamining(false), 2u);
}

}  // namespace
