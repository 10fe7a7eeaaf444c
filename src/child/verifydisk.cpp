// The verify run: the disk checker once on the target drive, before any work.
#include "child/child.h"
#include "child/childrun.h"
#include "cmdline/settings.h"
#include "run/console.h"

void verifyDisk() {
  putProgressLine(" ");
  announceChild("shell to verify disk structure");

  // Where the handling is handed over only for the execute, the checker is
  // looked for before that, so that a drive along PATH that is not ready
  // fails at once instead of prompting.
  const PathText checker = findProgram("chkdsk.com", environmentValue("PATH"));
  const dos::DosError result = runChild(checker.c_str(), settings.verifyTarget.c_str());

  if (result != dos::kOk)
    reportFailedStart(kErrVerifyStart, "verify shell error #", result);
  else
    reportUncleanEnd(kErrVerifyEnded, "verify CHKDSK terminated by ");
}
