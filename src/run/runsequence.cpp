// The run sequence: every phase of a run in its fixed order, the two gates
// and the exit status.
#include "run/runsequence.h"

#include "child/child.h"
#include "cmdline/help.h"
#include "cmdline/parameters.h"
#include "cmdline/settings.h"
#include "run/console.h"
#include "run/exitrule.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

namespace {

[[noreturn]] void endRun(uint16_t status) {
  closeChannel(stdOut);
  dos::terminate(static_cast<uint8_t>(status));
}

// Continues the line that the walk's heading and spinner began; a quiet
// run began none.
void writeCounts() {
  if (dos::quietRun()) return;
  Text<40> dirs;
  dirs.add("  sub-dirs=").addNumber(runTotals.dirCount);
  put(stdOut, dirs);  // on the screen before the files count begins
  Text<40> files;
  files.add("   files=").addNumber(runTotals.fileCount);
  putLine(stdOut, files);
}

// Both work files are always handled, the command file first.
void disposeWorkFiles() {
  if (!settings.keepBatchAs.empty())
    keepWorkFile(commandFileName, settings.keepBatchAs);
  else
    deleteWorkFile(commandFileName);

  if (!settings.keepListingAs.empty())
    keepWorkFile(listingFileName, settings.keepListingAs);
  else
    deleteWorkFile(listingFileName);
}

// A file named without wildcards that is nowhere in the tree: a mistyped
// name would otherwise pass for a tree with nothing fragmented.
void reportNoFileMatches() {
  FirstParameter typed;
  typed.assign(parameter(1));
  LineText message;
  message.add("no file matches ").add(typed);
  reportError(kErrNoFileMatches, message);
}

void writeTotals() {
  Text<40> files;
  files.add("fragmentation file  count = ").addNumber(runTotals.fileCount);
  putLine(stdOut, files);
  Text<40> blocks;
  blocks.add("fragmentation block count = ").addNumber(runTotals.blockCount);
  putLine(stdOut, blocks);
}

}  // namespace

void runVeldin() {
  dos::installBreakHandler();
  attachStdOut(stdOut);
  startUp();

  // Help first: errors found on the way have been shown, but help ends well.
  if (settings.shortHelp || settings.longHelp) {
    showHelp();
    endRun(0);
  }
  if (!runOk) endRun(exitStatus);

  buildCommandFile();
  writeCounts();
  // From here on fileCount counts the fragmented files of the listing.
  runTotals.fileCount = 0;

  if (runOk) {
    if (namedFileMissing())
      reportNoFileMatches();
    else if (settings.runBatch)
      runCommandFile();
    disposeWorkFiles();
  }

  writeTotals();
  exitStatus = exitRule(exitStatus, runTotals, settings.countFiles);
  endRun(exitStatus);
}
