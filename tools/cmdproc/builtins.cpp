// The commands the interpreter carries out itself: echo, rem and chkdsk.
#include "builtins.h"

#include "../chkdsk/check.h"
#include "../wholetext.h"
#include "console.h"
#include "readahead.h"

namespace cmdproc {

namespace {

int runEcho(Interpreter& interpreter, const std::string& rest, int out) {
  EchoRequest request = readEcho(rest);
  dos::DosError error = dos::kOk;
  switch (request.kind) {
    case EchoRequest::kWrite:
      error = writeLineWhole(out, request.text);
      break;
    case EchoRequest::kShowState:
      error = writeLineWhole(out, interpreter.echoOn ? "ECHO is on" : "ECHO is off");
      break;
    case EchoRequest::kOff:
      interpreter.echoOn = false;
      break;
    case EchoRequest::kOn:
      interpreter.echoOn = true;
      break;
  }
  if (error != dos::kOk && wholetext::firstFailedWrite())
    complain("echo: cannot write to standard output (error " + std::to_string(error) +
             "); later failed writes are not told");
  return error == dos::kOk ? 0 : 1;
}

int runRem(Interpreter&, const std::string&, int) { return 0; }

// The disk checker, carried out in the interpreter's own process with the
// line's standard output: no program file of that name is ever looked
// for, so none in the tree being examined can take its place.
int runChkdsk(Interpreter& interpreter, const std::string& rest, int out) {
  int status = 0;
  if (!replayCheckAhead(rest, out, &status)) status = chkdsk::check(rest, out);
  if (status != 0) interpreter.checkerFailure = status;
  return status;
}

const Builtin kBuiltins[] = {
    {"echo", runEcho, false, true},
    // A remark carries nothing out, so a ">" in it truncates no file.
    {"rem", runRem, true, true},
    {"chkdsk", runChkdsk, false, false},
};

}  // namespace

const Builtin* findBuiltin(const std::string& command, std::string* rest) {
  for (const Builtin& builtin : kBuiltins) {
    if (isBuiltinCommand(command, builtin.name, builtin.dotEndsName, rest)) return &builtin;
  }
  return nullptr;
}

}  // namespace cmdproc
