// The run of the command file through the command interpreter, then the scan
// of the listing it filled.
#include "child/child.h"
#include "child/childrun.h"
#include "report/report.h"
#include "run/console.h"
#include "workfiles/workfiles.h"

void runCommandFile() {
  putLine(stdOut, " ");
  announceChild("shell to run batch command file - do NOT interrupt");

  const LineText interpreter = environmentValue("COMSPEC");
  LineText tail;
  tail.add(" /c ").add(commandFileName);
  const dos::DosError result = runChild(interpreter.c_str(), tail.c_str());

  putLine(stdOut, "batch command file complete");
  if (result != dos::kOk) {
    reportFailedStart(kErrShellStart, "search shell error #", result);
    return;
  }
  reportUncleanEnd(kErrBatchEnded, "CHKDSK command terminated by ");

  // Whatever the interpreter returned, the listing holds what it got done.
  putLine(stdOut, " ");
  putLine(stdOut, "searching for fragmented file names from CHKDSK");
  scanListing();
}
