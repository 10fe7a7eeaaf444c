// The commands the interpreter carries out itself: echo and rem.
#include "builtins.h"

#include "console.h"

namespace cmdproc {

namespace {

int runEcho(Interpreter& interpreter, const std::string& rest) {
  EchoRequest request = readEcho(rest);
  bool ok = true;
  switch (request.kind) {
    case EchoRequest::kWrite:
      ok = writeLineOut(request.text);
      break;
    case EchoRequest::kShowState:
      ok = writeLineOut(interpreter.echoOn ? "ECHO is on" : "ECHO is off");
      break;
    case EchoRequest::kOff:
      interpreter.echoOn = false;
      break;
    case EchoRequest::kOn:
      interpreter.echoOn = true;
      break;
  }
  if (!ok) complain("echo: cannot write to standard output");
  return ok ? 0 : 1;
}

int runRem(Interpreter&, const std::string&) { return 0; }

const Builtin kBuiltins[] = {
    {"echo", runEcho, false},
    // A remark carries nothing out, so a ">" in it truncates no file.
    {"rem", runRem, true},
};

}  // namespace

const Builtin* findBuiltin(const std::string& command, std::string* rest) {
  for (const Builtin& builtin : kBuiltins) {
    if (isBuiltinCommand(command, builtin.name, rest)) return &builtin;
  }
  return nullptr;
}

}  // namespace cmdproc
