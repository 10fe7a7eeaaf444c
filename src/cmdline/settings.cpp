// The settings record and the initial values of every program-wide record.
#include "cmdline/settings.h"

#include "cmdline/startsteps.h"
#include "run/console.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

// Braced: every field starts as a constant, so no code has to run before main.
constinit RunSettings settings{};

void setInitialValues() {
  runOk = true;
  exitStatus = 0;

  settings.recurse = true;
  settings.runBatch = true;
  settings.countFiles = true;
  settings.overwrite = false;
  settings.shortHelp = false;
  settings.longHelp = false;
  settings.listName.clear();
  settings.keepBatchAs.clear();
  settings.keepListingAs.clear();
  settings.workDir.clear();
  settings.loggedDir.clear();
  settings.searchRoot.assign(".");
  settings.fileSpec.assign("*.*");
  settings.namesFile = false;
  settings.verifyTarget.clear();

  runTotals = RunTotals{0, 0, 0};
  commandFileName.clear();
  listingFileName.clear();
  workFilesMoved = false;
  commandFile = TextChannel{};
  spinner = Spinner{0, kFirstSpinnerGlyph, false};
}
