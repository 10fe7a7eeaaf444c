// The run of the command file through the command interpreter, then the scan
// of the listing it filled.
#include "child/child.h"
#include "child/childrun.h"
#include "report/report.h"
#include "run/console.h"
#include "workfiles/workfiles.h"

namespace {

// The interpreter was handed the work files themselves, and the scan reads
// the listing itself; but a name that leads elsewhere by now tells that
// someone acted on the run's files, and an interpreter that opens names
// may have run or written another file. The run's answer is then no
// all-clear.
void reportReplacedWorkFile(const PathText& workFile) {
  if (dos::checkHeldName(workFile.c_str()) == dos::kOk) return;
  LineText message;
  message.add("work file replaced while the command file ran - ").add(workFile);
  reportError(kErrBatchEnded, message);
}

}  // namespace

void runCommandFile() {
  putProgressLine(" ");
  announceChild("shell to run batch command file - do NOT interrupt");

  const LineText interpreter = environmentValue("COMSPEC");
  LineText tail;
  tail.add(" /c ").add(commandFileName);
  const dos::DosError result = runChild(interpreter.c_str(), tail.c_str());

  putProgressLine("batch command file complete");
  if (result != dos::kOk) {
    reportFailedStart(kErrShellStart, "search shell error #", result);
    return;
  }
  reportUncleanEnd(kErrBatchEnded, "CHKDSK command terminated by ");
  reportReplacedWorkFile(commandFileName);
  reportReplacedWorkFile(listingFileName);

  // Whatever the interpreter returned, the listing holds what it got done.
  putProgressLine(" ");
  putProgressLine("searching for fragmented file names from CHKDSK");
  scanListing();
}
