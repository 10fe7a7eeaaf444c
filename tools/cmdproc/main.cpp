// cmdproc: the command interpreter that VELDIN names in COMSPEC. It carries
// out " /c FILE" as a batch file and ends with the errorlevel of the last
// command.
#include <string>

#include "console.h"
#include "interpreter.h"
#include "lineparse.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

int main(int argc, char** argv) {
  host::start(argc, argv);
  char tail[4096];
  dos::commandLine(tail, sizeof tail);
  std::string file = cmdproc::batchFileOf(tail);
  if (file.empty()) {
    cmdproc::complain("usage: cmdproc /c BATCHFILE");
    dos::terminate(1);
  }
  cmdproc::Interpreter interpreter;
  if (!cmdproc::runBatch(interpreter, file)) dos::terminate(1);
  dos::terminate(static_cast<uint8_t>(interpreter.errorlevel));
}
