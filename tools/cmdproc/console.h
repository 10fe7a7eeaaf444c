// Writing to the interpreter's standard output and standard error, with the
// CR LF line ends of a DOS program.
#pragma once

#include <string>

namespace cmdproc {

// Writes the bytes to standard output, wherever it points now. False when
// not all of them could be written.
bool writeOut(const std::string& bytes);
// Writes `text` and a line end to standard output.
bool writeLineOut(const std::string& text);
// Writes "cmdproc: ", `text` and a line end to standard error.
void complain(const std::string& text);

}  // namespace cmdproc
