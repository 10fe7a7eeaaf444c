// The recursive walk: three command-file lines per directory, pre-order,
// sub-directories in search order, matching entries counted after the
// sub-tree.
//
// A level keeps only its place in the shared path and its directory search;
// the path itself and each line being assembled live once, in the walk's
// program-wide record, so a level costs the same however long paths get.
#include "cmdline/settings.h"
#include "run/console.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

constinit WalkState walkState;

namespace {

constexpr uint8_t kSubDirMask = dos::kAttrDirectory;
constexpr uint8_t kEveryEntryMask = 0x3F;
// Every file, hidden and system ones too, and no directory.
constexpr uint8_t kEveryFileMask = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive;
constexpr uint16_t kOpEnterLevel = 0x0001;   // the depth check on entering a directory

// A directory the walk cannot read ends the run as an entry the checker
// cannot examine does: with a status that no count can be.
constexpr uint16_t kErrUnreadDirectory = kErrBatchEnded;

// Another program that moves a directory away and back (a rename and its
// undoing) leaves its path without a directory for a moment: a search that
// finds no path waits this long, ms after ms, before it takes the
// directory for gone.
constexpr uint16_t kStartWaitsMs[] = {100, 200, 400, 800};

// A path or pattern longer than the walk's text would name another
// directory, so it is never searched: that directory fails as one whose
// path DOS cannot take.
constexpr dos::DosError kPathTooLong = dos::kPathNotFound;

PathText& path() { return walkState.path; }
LineText& line() { return walkState.line; }

// A line that redirects is written only whole: cut, its end would name
// some other file for the interpreter to write to. Nor is one written for
// a directory path that was cut: it would check another directory.
void putRedirectingLine(bool pathWhole) {
  if (pathWhole && !line().wasCut) putLine(commandFile, line());
}

void writeDirectoryLines(dos::Counter number, bool pathWhole) {
  line().clear().add("echo #").addNumber(number).add("  ").add(path());
  putLine(commandFile, line());

  line().clear().add("echo #").addNumber(number).add("  ").add(path());
  line().add(" >> ").add(listingFileName);
  putRedirectingLine(pathWhole);

  line().clear().add("chkdsk ").add(path()).add(settings.fileSpec);
  line().add(" >> ").add(listingFileName);
  putRedirectingLine(pathWhole);
}

// "." and ".." are never walked, nor a hidden or system directory (which
// the sub-directory mask keeps out, and a search admitting every entry
// finds). Where the platform keeps DOS's rule, no other name beginning with
// "." is walked either.
bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool isWalkable(const dos::DirSearch& search) {
  if ((search.attributes & dos::kAttrDirectory) == 0) return false;
  if ((search.attributes & (dos::kAttrHidden | dos::kAttrSystem)) != 0) return false;
  return dos::kDotNamesAreOrdinary ? !isDotOrDotDot(search.name) : search.name[0] != '.';
}

// Where the platform reads each directory once and the file spec
// is "*.*", the sub-directory search is also the count: it admits every
// entry and counts each, and the directories among them are walked.
bool countsWhileWalking() { return dos::walkReadsOnce() && settings.fileSpec.equals("*.*"); }

// Starts a search with `start` (the pattern stands in the path), waiting
// a little each time its path is not found.
template <typename Start>
dos::DosError startPatiently(Start start) {
  dos::DosError result = start();
  for (const uint16_t waitMs : kStartWaitsMs) {
    if (result != dos::kPathNotFound) break;
    dos::delayMs(waitMs);
    result = start();
  }
  return result;
}

// Starts a search for the directory path (its first `length` characters)
// followed by `leaf`. A pattern that would be cut names other entries, so
// it is not searched.
dos::DosError searchFirst(uint16_t length, const char* leaf, uint8_t mask, dos::DirSearch& search) {
  path().backTo(length).add(leaf);
  if (path().wasCut) return kPathTooLong;
  return startPatiently([&] { return dos::firstDirEntry(path().c_str(), mask, &search); });
}

// The search of a directory that counts every entry and walks the
// directories among them, which needs no more of an entry than that.
dos::DosError searchEveryEntry(uint16_t length, dos::DirSearch& search) {
  path().backTo(length).add("*.*");
  if (path().wasCut) return kPathTooLong;
  return startPatiently([&] { return dos::firstEntryForWalk(path().c_str(), &search); });
}

// The count of a file spec that names a file also counts directories of
// that name; where it found any entry, the files among them are counted
// (the path holds the pattern), until the first one is found. A count
// that fails rules nothing out.
void lookForFile() {
  dos::Counter files = 0;
  const dos::DosError result = dos::countDirEntries(path().c_str(), kEveryFileMask, &files);
  walkState.fileMayMatch = files > 0 || result != dos::kOk;
}

// Only the number of entries is needed, so the platform may count them
// without reading each one. 0, or the error that cut the count short.
dos::DosError countMatchingEntries(uint16_t length) {
  path().backTo(length).add(settings.fileSpec.c_str());
  if (path().wasCut) return kPathTooLong;
  dos::Counter count = 0;
  const dos::DosError result =
      startPatiently([&] { return dos::countDirEntries(path().c_str(), kEveryEntryMask, &count); });
  runTotals.fileCount += count;
  if (count > 0 && walkState.seekingFile && !walkState.fileMayMatch) lookForFile();
  return result;
}

// 2 (nothing matches) and 18 (no more entries) are a search's normal ends,
// and 0 a count's; any other error leaves the directory unread, however
// many entries came before it.
bool endedNormally(dos::DosError result) {
  return result == dos::kOk || result == dos::kNoMoreFiles || result == dos::kFileNotFound;
}

// Names the directory that the path holds as one the walk cannot read:
// the walk goes on, and the run is not to pass for complete.
void nameUnread(dos::DosError error) {
  // A file that the file spec matches may lie there.
  walkState.fileMayMatch = true;
  line().clear().add("cannot search sub-dir ").add(path()).add(" - error ").addNumber(error);
  reportUnexamined(kErrUnreadDirectory, line());
}

// Names the directory (the path's first `length` characters) whose search
// ended with `error`, once per directory however many of its searches fail.
void noteUnread(uint16_t length, dos::DosError error, bool& named) {
  if (named || endedNormally(error)) return;
  named = true;
  path().backTo(length);
  nameUnread(error);
}

// One directory, whose path stands in walkState.path as the caller left it.
void walkLevel(uint16_t depth) {
  if (depth > walkState.depthLimit) runtimeStop(kStackOverflow, kSiteWalk, kOpEnterLevel);

  tickSpinner();
  ++runTotals.dirCount;
  const dos::Counter number = runTotals.dirCount;

  // An empty directory gets the backslash too: it names the current root.
  if (path().last() != '\\') path().add('\\');
  const bool pathWhole = !path().wasCut;
  const uint16_t length = path().length;

  writeDirectoryLines(number, pathWhole);
  if (!pathWhole) {   // every pattern of a cut path would be cut too
    nameUnread(kPathTooLong);
    return;
  }

  // Every search loop runs only while entries come: 2 and 18 are its normal
  // ends; any other error ends it too, and names the directory. A
  // sub-directory whose path would be cut would be another directory, so
  // it is not entered, and is named as cut. The level recurses into
  // itself alone, so that its stack is plain to count.
  const bool counting = settings.recurse && countsWhileWalking();
  bool named = false;
  if (settings.recurse) {
    dos::DirSearch search;
    dos::DosError result = counting ? searchEveryEntry(length, search) : searchFirst(length, "*.*", kSubDirMask, search);
    while (result == dos::kOk) {
      if (counting) ++runTotals.fileCount;
      if (isWalkable(search)) {
        path().backTo(length).add(search.name);
        if (!path().wasCut) walkLevel(static_cast<uint16_t>(depth + 1));
        else nameUnread(kPathTooLong);
      }
      result = dos::nextDirEntry(&search);
    }
    noteUnread(length, result, named);
  }
  if (!counting) noteUnread(length, countMatchingEntries(length), named);
}

}  // namespace

bool namedFileMissing() { return walkState.seekingFile && !walkState.fileMayMatch; }

void walkDirectory(const PathText& directory) {
  walkState.depthLimit = dos::walkDepthLimit();
  walkState.seekingFile = settings.namesFile && dos::unmatchedNameEndsRun();
  walkState.fileMayMatch = false;
  path().assign(directory);
  walkLevel(0);
}
