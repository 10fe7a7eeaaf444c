// Writing to the interpreter's standard output and standard error: lines
// for the user end in the host's line end, lines that go into a file that
// a line's redirection names stay DOS text, CR LF.
#pragma once

#include <string>

#include "platform/dos.h"

namespace cmdproc {

// Writes `text` and a line end to standard output, wherever it points now.
// False when not all of it could be written.
bool writeLineOut(const std::string& text);
// The same to the open descriptor `out`, the interpreter's own standard
// output or a file that a redirection opened; 0, or the error of the write
// (101 for a full disk).
dos::DosError writeLineWhole(int out, const std::string& text);
// Writes "cmdproc: ", `text` and a line end to standard error.
void complain(const std::string& text);

}  // namespace cmdproc
