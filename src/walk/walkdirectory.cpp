// The recursive walk: three command-file lines per directory, pre-order,
// sub-directories in search order, matching entries counted after the
// sub-tree.
#include "cmdline/settings.h"
#include "run/console.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

namespace {

constexpr uint8_t kSubDirMask = dos::kAttrDirectory;
constexpr uint8_t kEveryEntryMask = 0x3F;
constexpr uint16_t kOpEnterLevel = 0x0001;   // the depth check on entering a directory

// Everything one level of the walk keeps while deeper levels run.
struct WalkLevel {
  uint16_t depth;            // levels below the search root (the root is 0)
  PathText given;             // the directory this level was called with
  PathText directoryPath;     // `given` with exactly one trailing backslash
  PathText pattern;           // the sub-directory pattern, then the count pattern
  dos::DirSearch search;     // this level's directory search
  PathText subDirectory;      // path of the sub-directory being entered
  PathText line;              // scratch for each directory line
};

// The depth the next walkDirectory call is at. The caller sets it right
// before recursing and the callee takes it back to 0 at once, so a call
// from outside the walk always starts at the root, even after a stop.
uint16_t enteringDepth = 0;

bool endsWithBackslash(const PathText& path) { return path.last() == '\\'; }

// A line that redirects is written only whole: cut, its end would name
// some other file for the interpreter to write to.
void putRedirectingLine(const PathText& line) {
  if (!line.wasCut) putLine(commandFile, line);
}

void writeDirectoryLines(WalkLevel& level, dos::Counter number) {
  level.line.clear().add("echo #").addNumber(number).add("  ").add(level.directoryPath);
  putLine(commandFile, level.line);

  level.line.clear().add("echo #").addNumber(number).add("  ").add(level.directoryPath);
  level.line.add(" >> ").add(listingFileName);
  putRedirectingLine(level.line);

  level.line.clear().add("chkdsk ").add(level.directoryPath).add(settings.fileSpec);
  level.line.add(" >> ").add(listingFileName);
  putRedirectingLine(level.line);
}

// Names beginning with "." are ".", ".." and the ones the user keeps out
// of sight; none of them is walked.
bool isWalkable(const dos::DirSearch& search) {
  return (search.attributes & dos::kAttrDirectory) != 0 && search.name[0] != '.';
}

// Every search loop runs only while entries come: 2 and 18 are its normal
// ends, and any other error ends it as well. A cut pattern or a cut
// sub-directory path would name another directory, so neither is used.
void walkSubDirectories(WalkLevel& level) {
  level.pattern.assign(level.directoryPath).add("*.*");
  if (level.pattern.wasCut) return;
  dos::DosError result = dos::firstDirEntry(level.pattern.c_str(), kSubDirMask, &level.search);
  while (result == dos::kOk) {
    level.subDirectory.assign(level.directoryPath).add(level.search.name);
    if (isWalkable(level.search) && !level.subDirectory.wasCut) {
      enteringDepth = static_cast<uint16_t>(level.depth + 1);
      walkDirectory(level.subDirectory);
    }
    result = dos::nextDirEntry(&level.search);
  }
}

void countMatchingEntries(WalkLevel& level) {
  level.pattern.assign(level.directoryPath).add(settings.fileSpec);
  if (level.pattern.wasCut) return;   // a cut pattern would count other entries
  dos::DosError result = dos::firstDirEntry(level.pattern.c_str(), kEveryEntryMask, &level.search);
  while (result == dos::kOk) {
    ++runTotals.fileCount;
    result = dos::nextDirEntry(&level.search);
  }
}

}  // namespace

void walkDirectory(const PathText& directory) {
  WalkLevel level;
  level.depth = enteringDepth;
  enteringDepth = 0;
  if (level.depth > dos::walkDepthLimit()) runtimeStop(kStackOverflow, kSiteWalk, kOpEnterLevel);

  level.given.assign(directory);
  tickSpinner();
  ++runTotals.dirCount;
  const dos::Counter number = runTotals.dirCount;

  // An empty directory gets the backslash too: it names the current root.
  level.directoryPath.assign(level.given);
  if (!endsWithBackslash(level.given)) level.directoryPath.add('\\');

  writeDirectoryLines(level, number);
  if (settings.recurse) walkSubDirectories(level);
  countMatchingEntries(level);
}
