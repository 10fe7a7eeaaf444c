// Writing to the interpreter's standard output and standard error, with the
// CR LF line ends of a DOS program.
#pragma once

#include <string>

namespace cmdproc {

// Writes `text` and a line end to standard output, wherever it points now.
// False when not all of it could be written.
bool writeLineOut(const std::string& text);
// The same to the open descriptor `out`.
bool writeLineTo(int out, const std::string& text);
// Writes "cmdproc: ", `text` and a line end to standard error.
void complain(const std::string& text);

}  // namespace cmdproc
