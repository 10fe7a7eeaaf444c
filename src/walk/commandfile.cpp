// The command file: its heading on the console, its four header lines and
// the walk that writes one set of lines per directory.
#include "cmdline/settings.h"
#include "run/console.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

TextChannel commandFile;

namespace {

// Header lines are written piece by piece, so no name in them is ever cut.
void writeHeader() {
  put(commandFile, "echo off");
  endLine(commandFile);

  // "echo VELDIN temp " and "echo" with 13 blanks are both 17 wide: the two
  // names line up on the screen.
  put(commandFile, "echo VELDIN temp ");
  put(commandFile, commandFileName);
  put(commandFile, "  (");
  put(commandFile, settings.keepBatchAs);
  put(commandFile, ")");
  endLine(commandFile);

  put(commandFile, "echo             ");
  put(commandFile, listingFileName);
  put(commandFile, "  (");
  put(commandFile, settings.keepListingAs);
  put(commandFile, ")");
  endLine(commandFile);

  // Creates or empties the listing before the first directory appends to it.
  put(commandFile, "echo initialize ");
  put(commandFile, listingFileName);
  put(commandFile, " > ");
  put(commandFile, listingFileName);
  endLine(commandFile);
}

}  // namespace

void buildCommandFile() {
  // A quiet run shows the answer alone: no heading, no spinner.
  if (!dos::quietRun()) put(stdOut, "building CHKDSK command file:");
  // The spinner is for a screen; in a file or a pipe it would be noise.
  spinner.shown = isConsole(stdOut) && !dos::quietRun();
  writeHeader();
  walkDirectory(settings.searchRoot);
  closeChannel(commandFile);
}
