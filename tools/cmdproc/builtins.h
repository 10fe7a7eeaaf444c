// The commands the interpreter carries out itself.
#pragma once

#include <string>

#include "interpreter.h"

namespace cmdproc {

// Carries out `rest` (what follows the command's name, its separating blank
// or dot included) for the builtin command.
using BuiltinFunction = int (*)(Interpreter& interpreter, const std::string& rest);

struct Builtin {
  const char* name;          // as typed, in any case
  BuiltinFunction run;       // returns the command's errorlevel
};

// The builtin that the command text starts with, or nullptr. `rest`
// receives the text after the name: "echo." is echo with the rest ".".
const Builtin* findBuiltin(const std::string& command, std::string* rest);

}  // namespace cmdproc
