// Writing to the interpreter's standard output and standard error.
#include "console.h"

#include "../wholetext.h"
#include "platform/dos.h"

namespace cmdproc {

namespace {

// A person or the host's tools read the interpreter's own output; a file
// that a redirection opened is the listing or another batch text.
const char* lineEndFor(int out) { return out == dos::kStdOut ? dos::kUserLineEnd : "\r\n"; }

}  // namespace

bool writeLineOut(const std::string& text) { return writeLineWhole(dos::kStdOut, text) == dos::kOk; }

dos::DosError writeLineWhole(int out, const std::string& text) {
  return wholetext::writeWhole(static_cast<dos::Handle>(out), text + lineEndFor(out));
}

void complain(const std::string& text) {
  wholetext::writeAll(dos::kStdErr, "cmdproc: " + text + dos::kUserLineEnd);
}

}  // namespace cmdproc
