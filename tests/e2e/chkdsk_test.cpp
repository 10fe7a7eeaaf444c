// chkdsk.com on its own over real files: the line of a fragmented file,
// the closing line when nothing is fragmented, links and FIFOs left alone,
// and an invalid drive or path refused. What it cannot examine:
// chkdsk_unexamined_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

using e2e::lines;

class ChkdskAlone : public ::testing::Test {
 protected:
  e2e::RunResult check(const std::string& target) {
    return e2e::runPiped(e2e::program("chkdsk.com"), {target}, e2e::standardEnvironment(),
                         dir.path());
  }

  static std::vector<std::string> fileLines(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& line : lines(report))
      if (line.size() >= 2 && line[1] == ':') out.push_back(line);
    return out;
  }

  static std::string lineFor(const std::string& hostPath) {
    std::string why;
    unsigned pieces = e2e::extentPieces(hostPath, &why).value_or(0);
    return e2e::dosPath(hostPath) + "    Contains " + std::to_string(pieces) +
           " non-contiguous blocks";
  }

  e2e::TempDir dir;
};

TEST_F(ChkdskAlone, ReportsEachFragmentedFileOnceWithItsPieces) {
  std::string a = dir / "a.dat", b = dir / "b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  e2e::writeFile(dir / "small.txt", "one block\r\n");
  // Neither a link to a fragmented file nor a FIFO is a file to examine; the
  // FIFO would block a checker that opened it.
  ASSERT_EQ(symlink(a.c_str(), (dir / "link.dat").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
  if (std::optional<unsigned> extents = e2e::filefragCount(a)) {
    EXPECT_GT(*extents, 1u) << "filefrag sees the file in one extent";
  }

  e2e::RunResult r = check(e2e::dosPath(dir.path()) + "\\*.*");
  EXPECT_EQ(r.status, 0) << r.errors;
  std::vector<std::string> found = fileLines(r.output);
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected{lineFor(a), lineFor(b)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected) << r.output;
  EXPECT_EQ(r.output.find("All specified file(s) are contiguous."), std::string::npos);
  EXPECT_NE(r.output.find(" bytes total disk space\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\r'), std::string::npos) << "the host's text: " << r.output;
}

TEST_F(ChkdskAlone, FilePatternChoosesTheFiles) {
  std::string a = dir / "a.dat", b = dir / "b.log";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;

  e2e::RunResult r = check(e2e::dosPath(dir.path()) + "\\*.log");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(fileLines(r.output), std::vector<std::string>{lineFor(b)}) << r.output;

  // A relative pattern is taken in the current directory.
  r = check("a.*");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(fileLines(r.output), std::vector<std::string>{lineFor(a)}) << r.output;
}

TEST_F(ChkdskAlone, SaysSoWhenNoMatchingFileIsFragmented) {
  e2e::writeFile(dir / "small.txt", "one block\r\n");
  e2e::writeFile(dir / "empty.txt", "");
  e2e::makeDir(dir / "sub");
  e2e::RunResult r = check(e2e::dosPath(dir.path()) + "\\*.*");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fileLines(r.output).empty()) << r.output;
  std::vector<std::string> all = lines(r.output);
  EXPECT_NE(std::find(all.begin(), all.end(), "All specified file(s) are contiguous."), all.end())
      << r.output;
}

// The command tail is read whole: the target after a long run of blanks
// is still the one checked.
TEST_F(ChkdskAlone, ReadsACommandTailOfAnyLength) {
  e2e::writeFile(dir / "small.txt", "one block\r\n");
  e2e::RunResult r = check(std::string(5000, ' ') + e2e::dosPath(dir.path()) + "\\*.*");
  EXPECT_EQ(r.status, 0) << r.errors;
  std::vector<std::string> all = lines(r.output);
  EXPECT_EQ(all.empty() ? "" : all.back(), "All specified file(s) are contiguous.") << r.output;
  r = check(std::string(5000, ' ') + "*.* " + std::string(5000, ' ') + "extra");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.errors.find("Too many parameters - extra"), std::string::npos) << r.errors;
}

TEST_F(ChkdskAlone, WithoutAFilePatternGivesTheSummaryAlone) {
  e2e::RunResult r = check("");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fileLines(r.output).empty()) << r.output;
  for (const char* words : {" bytes total disk space", " bytes in use", " bytes available on disk",
                            " bytes in each allocation unit"}) {
    EXPECT_NE(r.output.find(words), std::string::npos) << words;
  }
  EXPECT_EQ(r.output.find("contiguous"), std::string::npos) << r.output;
}

TEST_F(ChkdskAlone, InvalidDriveOrPathEndsWithAnErrorlevel) {
  const std::string targets[] = {e2e::dosPath(dir.path()) + "\\missing\\*.*", "missing\\*.*",
                                 "Q:\\*.*"};
  for (const std::string& target : targets) {
    e2e::RunResult r = e2e::runPiped(e2e::program("chkdsk.com"), {target},
                                     e2e::withVariable(e2e::standardEnvironment(), "DOSDRIVES", ""),
                                     dir.path());
    EXPECT_NE(r.status, 0) << target;
    EXPECT_NE(r.errors, "") << target;
    EXPECT_TRUE(fileLines(r.output).empty()) << target << ": " << r.output;
  }
}

// The host's exact-name form, "=." and a presented name, examines that one
// file: a neighbour whose name a DOS pattern for it would match (a leading
// dot, "~", no extension, another case) is left alone, fragmented too.
struct ExactNameCase {
  const char* name;        // the file on the host
  const char* presented;   // its name in the DOS view
  const char* form;        // its exact-name form
};

constexpr ExactNameCase kExactNames[] = {
    {".env", ".env", "=..env"},     {"xenv", "xenv", "=.xenv"}, {"a~b", "a~7Eb", "=.a~7Eb"},
    {"a~7Eb", "a~7E7Eb", "=.a~7E7Eb"}, {"data", "data", "=.data"}, {"data.", "data.", "=.data."},
    {"DATA", "DATA", "=.DATA"},     {"Data", "Data", "=.Data"},
};

TEST_F(ChkdskAlone, AnExactNameExaminesThatFileAlone) {
  std::vector<std::string> paths;
  for (const ExactNameCase& c : kExactNames) paths.push_back(dir / c.name);
  if (std::string why = e2e::makeFragmented(paths); !why.empty()) GTEST_SKIP() << why;
  for (const ExactNameCase& c : kExactNames) {
    const e2e::RunResult r = check(e2e::dosPath(dir.path()) + "\\" + c.form);
    EXPECT_EQ(r.status, 0) << c.form << ": " << r.errors;
    std::string why;
    const unsigned pieces = e2e::extentPieces(dir / c.name, &why).value_or(0);
    EXPECT_EQ(fileLines(r.output),
              std::vector<std::string>{e2e::dosPath(dir.path()) + "\\" + c.presented + "    Contains " +
                                       std::to_string(pieces) + " non-contiguous blocks"})
        << c.form << ": " << r.output;
  }
}

// A form that can name no file is refused as an invalid target is, even
// where a directory bears its text as a name.
TEST_F(ChkdskAlone, AMalformedExactNameIsRefused) {
  e2e::writeFile(dir / "a~zz", "one block\r\n");
  e2e::makeDir(dir / "=.a*");
  for (const char* form : {"=", "=.", "=data", "=..", "=.a*", "=.a~zz", "=.a~7eb", "=.a=b"}) {
    const e2e::RunResult r = check(e2e::dosPath(dir.path()) + "\\" + form);
    EXPECT_EQ(r.status, 255) << form;
    EXPECT_EQ(lines(r.errors), std::vector<std::string>{std::string("chkdsk: Invalid file name - ") + form})
        << form << ": " << r.errors;
    EXPECT_EQ(r.output, "") << form;
  }
}

// Whether some extent of the file has no place on disk yet (its data still
// in memory), as the map tells without writing anything out; nothing when
// the file system gives no map.
std::optional<bool> hasPendingExtents(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::vector<char> buffer(sizeof(fiemap) + 64 * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 64;
  const bool read = ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  close(fd);
  if (!read) return std::nullopt;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
    if (map->fm_extents[i].fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN)) return true;
  return false;
}

void appendUnsynced(const std::string& path, size_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  const std::string tail(bytes, 'n');
  ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
  close(fd);
}

// Files whose newest data is still in memory, with no place on disk yet:
// the checker counts them by the places the data takes once written out,
// which is what a map read later gives, and writes each out no more than
// that once. Without writing out, the data in memory would count as a piece
// of its own and a contiguous file as fragmented.
// A report whose reader has gone ends the checker by the broken pipe, as it
// ends any program, and nothing is told on the way out: the stop's own
// handler writes what is held and no more.
TEST_F(ChkdskAlone, AReaderThatHasGoneEndsItByTheBrokenPipeAlone) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  close(out[0]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(err[0]);
    e2e::execChild(e2e::program("chkdsk.com"), {e2e::dosPath(dir.path()) + "\\*.*"}, e2e::standardEnvironment(),
                   dir.path());
  }
  close(out[1]);
  close(err[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) != 0;)
    if (got > 0) told.append(buffer, static_cast<size_t>(got));
    else if (errno != EINTR) break;
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status << "\n" << told;
  EXPECT_EQ(told, "");
}

TEST(ChkdskFresh, AFreshlyWrittenFileIsCountedWhereItsDataWillLie) {
  e2e::TempDir dir(e2e::extentMapBase());
  const std::string settled = dir / "settled.dat";
  const std::string pieces = dir / "pieces.dat";
  const std::string other = dir / "other.dat";
  e2e::writeFile(settled, std::string(1 << 20, 's'));
  {
    const int fd = open(settled.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    fsync(fd);
    close(fd);
  }
  if (std::string why = e2e::makeFragmented({pieces, other}); !why.empty()) GTEST_SKIP() << why;
  appendUnsynced(settled, 256 * 1024);
  appendUnsynced(pieces, 256 * 1024);
  if (hasPendingExtents(settled) != true || hasPendingExtents(pieces) != true)
    GTEST_SKIP() << "this file system gives written data its place on disk at once";

  const e2e::RunResult r = e2e::runPiped(e2e::program("chkdsk.com"), {e2e::dosPath(dir.path()) + "\\*.dat"},
                                         e2e::standardEnvironment(), dir.path());
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(hasPendingExtents(settled), false) << "written out by the check";
  EXPECT_EQ(hasPendingExtents(pieces), false) << "written out by the check";

  std::vector<std::string> expected;
  for (const std::string& path : {settled, pieces, other}) {
    std::string why;
    const unsigned count = e2e::extentPieces(path, &why).value_or(0);
    if (count > 1)
      expected.push_back(e2e::dosPath(path) + "    Contains " + std::to_string(count) + " non-contiguous blocks");
  }
  std::vector<std::string> found;
  for (const std::string& line : lines(r.output))
    if (line.size() >= 2 && line[1] == ':') found.push_back(line);
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected) << r.output;
}

// A file given no more than one allocation unit lies in one piece and is
// called contiguous without its map; what decides is the space the file
// system gave it, not its length: a short file with space kept beyond its
// end, in pieces, is examined and reported like any other.
TEST(ChkdskSpace, AShortFileWithSpaceInPiecesIsReported) {
  e2e::TempDir dir(e2e::extentMapBase());
  const std::string kept = dir / "kept.dat", other = dir / "other.dat", tiny = dir / "tiny.txt";
  e2e::writeFile(kept, "ten bytes\n");
  e2e::writeFile(other, "");
  e2e::writeFile(tiny, "one block\n");
  const int a = open(kept.c_str(), O_WRONLY), b = open(other.c_str(), O_WRONLY);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  bool kept_space = true;
  for (off_t at = 0; at < 16 * 4096 && kept_space; at += 4096) {
    // Space beyond the end, a block at a time for each file in turn.
    kept_space = fallocate(a, FALLOC_FL_KEEP_SIZE, at, 4096) == 0 && fallocate(b, FALLOC_FL_KEEP_SIZE, at, 4096) == 0;
    fsync(a);
    fsync(b);
  }
  close(a);
  close(b);
  if (!kept_space) GTEST_SKIP() << "this file system keeps no space beyond a file's end";
  std::string why;
  const unsigned pieces = e2e::extentPieces(kept, &why).value_or(0);
  if (pieces < 2) GTEST_SKIP() << "the file system gave the space in one piece: " << why;

  const e2e::RunResult r = e2e::runPiped(e2e::program("chkdsk.com"), {e2e::dosPath(dir.path()) + "\\*.*"},
                                         e2e::standardEnvironment(), dir.path());
  EXPECT_EQ(r.status, 0) << r.errors;
  std::vector<std::string> found;
  for (const std::string& line : lines(r.output))
    if (line.size() >= 2 && line[1] == ':') found.push_back(line);
  EXPECT_NE(std::find(found.begin(), found.end(),
                      e2e::dosPath(kept) + "    Contains " + std::to_string(pieces) + " non-contiguous blocks"),
            found.end())
      << r.output;
  for (const std::string& line : found) EXPECT_EQ(line.find("tiny.txt"), std::string::npos) << line;
}

}  // namespace
