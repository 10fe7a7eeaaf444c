// Writing to the interpreter's standard output and standard error.
#include "console.h"

#include "../wholetext.h"
#include "platform/dos.h"

namespace cmdproc {

bool writeLineOut(const std::string& text) { return writeLineWhole(dos::kStdOut, text) == dos::kOk; }

dos::DosError writeLineWhole(int out, const std::string& text) {
  return wholetext::writeWhole(static_cast<dos::Handle>(out), text + "\r\n");
}

void complain(const std::string& text) { wholetext::writeAll(dos::kStdErr, "cmdproc: " + text + "\r\n"); }

}  // namespace cmdproc
