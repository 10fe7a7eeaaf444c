// cmdproc: the command interpreter that VELDIN names in COMSPEC. It carries
// out " /c FILE" as a batch file and ends with the errorlevel of the last
// command, or with the status of a chkdsk command that failed.
#include <string>

#include "../wholetext.h"
#include "console.h"
#include "interpreter.h"
#include "lineparse.h"
#include "platform/dos.h"
#include "platform/posix/host.h"
#include "userbreak.h"

int main(int argc, char** argv) {
  host::start(argc, argv);
  cmdproc::takeUserBreak();
  std::string file = cmdproc::batchFileOf(wholetext::commandTail());
  if (file.empty()) {
    cmdproc::complain("usage: cmdproc /c BATCHFILE");
    dos::terminate(1);
  }
  cmdproc::Interpreter interpreter;
  if (!cmdproc::runBatch(interpreter, file)) dos::terminate(1);
  cmdproc::writeHeldAppends(interpreter);
  dos::terminate(static_cast<uint8_t>(cmdproc::runStatus(interpreter)));
}
