// The run of the command file through the command interpreter, then the scan
// of the listing it filled.
#include "child/child.h"
#include "child/childrun.h"
#include "report/report.h"
#include "run/console.h"
#include "workfiles/workfiles.h"

void runCommandFile() {
  putLine(stdOut, " ");
  putLine(stdOut, "shell to run batch command file - do NOT interrupt");

  const Text255 interpreter = environmentValue("COMSPEC");
  Text255 tail;
  tail.add(" /c ").add(commandFileName);
  const dos::DosError result = runChild(interpreter.c_str(), tail.c_str());

  putLine(stdOut, "batch command file complete");
  if (result != dos::kOk) {
    Text255 message;
    message.add("search shell error #").addNumber(result);
    reportError(kErrShellStart, message);
    return;
  }
  const uint16_t exitWord = dos::lastExitCode();
  if (exitWord != 0) {
    Text255 message;
    message.add("CHKDSK command terminated by ");
    addChildEnd(message, exitWord);
    reportError(kErrBatchEnded, message);
  }

  // Whatever the interpreter returned, the listing holds what it got done.
  putLine(stdOut, " ");
  putLine(stdOut, "searching for fragmented file names from CHKDSK");
  scanListing();
}
