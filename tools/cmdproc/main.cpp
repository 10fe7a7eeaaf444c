// cmdproc: the command interpreter that VELDIN names in COMSPEC. It carries
// out " /c FILE" as a batch file and ends with the errorlevel of the last
// command.
#include <strings.h>

#include <string>

#include "console.h"
#include "interpreter.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

namespace {

// The batch file named after "/c", or "" when the tail is not of that form.
std::string batchFileOf(const std::string& tail) {
  size_t begin = tail.find_first_not_of(" \t");
  if (begin == std::string::npos || strncasecmp(tail.c_str() + begin, "/c", 2) != 0) return "";
  std::string rest = tail.substr(begin + 2);
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return "";
  size_t first = rest.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = rest.find_last_not_of(" \t");
  return rest.substr(first, last - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  host::start(argc, argv);
  char tail[4096];
  dos::commandLine(tail, sizeof tail);
  std::string file = batchFileOf(tail);
  if (file.empty()) {
    cmdproc::complain("usage: cmdproc /c BATCHFILE");
    dos::terminate(1);
  }
  cmdproc::Interpreter interpreter;
  if (!cmdproc::runBatch(interpreter, file)) dos::terminate(1);
  dos::terminate(static_cast<uint8_t>(interpreter.errorlevel));
}
