// External commands: finding a program file by DOS rules and running it.
#pragma once

#include <string>

#include "interpreter.h"

namespace cmdproc {

// The program file that the command name stands for: tried in each PATH
// entry (first in the current directory where the platform runs programs
// from there), or only where the name's own path points (where it does
// not, only a path from a root counts); a name without an extension as
// itself and with .COM, .EXE and .BAT added. Empty when nothing is found.
std::string findProgram(const std::string& name);

// Runs the command `name` with the command tail `tail`: a batch file in
// turn, any other program as a child. Returns the command's errorlevel.
int runExternal(Interpreter& interpreter, const std::string& name, const std::string& tail);

}  // namespace cmdproc
