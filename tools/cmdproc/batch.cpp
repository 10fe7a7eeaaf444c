// Carrying out a batch file line by line: the "@" prefix, the prompt shown
// while echo is on, redirection, then a builtin or an external command.
#include <cstring>
#include <string>

#include "../chkdsk/output.h"
#include "../wholetext.h"
#include "builtins.h"
#include "console.h"
#include "external.h"
#include "interpreter.h"
#include "lineparse.h"
#include "linereader.h"
#include "readahead.h"
#include "platform/dos.h"
#include "redirection.h"

namespace cmdproc {

namespace {

// The prompt DOS shows before a line: the current directory and ">".
std::string prompt() { return wholetext::currentDirectory() + ">"; }

}  // namespace

void writeHeldAppends(Interpreter& interpreter) {
  const dos::DosError error = writeKeptOutput();
  if (error == dos::kOk) return;
  // What was held is the checks' reports: their failure, seen late, and
  // told once like any failed write.
  if (wholetext::firstFailedWrite())
    complain("cannot write the report to the listing (error " + std::to_string(error) +
             "); later failed writes are not told");
  interpreter.errorlevel = chkdsk::kWriteFailed;
  interpreter.checkerFailure = chkdsk::kWriteFailed;
}

void runLine(Interpreter& interpreter, const std::string& line) {
  LineStart start = splitQuietPrefix(line);
  if (start.text.empty()) return;
  if (interpreter.echoOn && !start.quiet) writeLineOut(prompt() + start.text);

  std::string rest;
  const Builtin* builtin = findBuiltin(start.text, nullptr);
  if (builtin && builtin->wholeLine) {
    findBuiltin(start.text, &rest);
    interpreter.errorlevel = builtin->run(interpreter, rest, dos::kStdOut);
    return;
  }
  ParsedLine parsed = parseRedirections(start.text);
  if (!parsed.problem.empty()) {
    complain(parsed.problem + ": " + start.text);
    interpreter.errorlevel = 1;
    return;
  }
  std::string command = std::move(parsed.command);
  dropLeadingBlanks(&command);
  const Builtin* commandBuiltin = command.empty() ? nullptr : findBuiltin(command, &rest);
  // Only a line that does no more than an echo or a check appending to the
  // kept file may leave its appends held: any other might look at it.
  if (commandBuiltin == nullptr || !appendsToKeptOutputOnly(parsed)) writeHeldAppends(interpreter);
  Redirection redirection;
  if (!redirection.open(parsed)) {
    interpreter.errorlevel = 1;
    // A check whose report has nowhere to go was not carried out, and the
    // lines after it must not hide that.
    if (commandBuiltin && std::strcmp(commandBuiltin->name, "chkdsk") == 0) interpreter.checkerFailure = 1;
    return;
  }
  // A line of redirections alone only creates or opens its files, as in DOS.
  int errorlevel = 0;
  if (command.empty()) {
    errorlevel = 0;
  } else if (commandBuiltin != nullptr) {
    // A builtin writes to the line's output itself: the interpreter's own
    // standard output is never moved for it.
    errorlevel = commandBuiltin->run(interpreter, rest, redirection.output());
  } else {
    const CommandWords words = splitCommand(command);
    redirection.pointStandardHandles();
    errorlevel = runExternal(interpreter, words.name, words.tail);
    redirection.restore();
  }
  interpreter.errorlevel = errorlevel;
}

bool runBatch(Interpreter& interpreter, const std::string& name) {
  dos::Handle handle = -1;
  if (dos::DosError error = dos::openRead(name.c_str(), &handle)) {
    complain("Batch file missing - " + name + " (error " + std::to_string(error) + ")");
    return false;
  }
  ++interpreter.depth;
  LineReader reader(handle);
  {
    LineSource lines(reader, interpreter.depth == 1);
    std::string line;
    while (lines.next(&line)) runLine(interpreter, line);
  }
  if (reader.error() != dos::kOk) {
    complain("cannot read " + name + " (error " + std::to_string(reader.error()) + ")");
    interpreter.errorlevel = 1;
  }
  dos::closeHandle(handle);
  --interpreter.depth;
  return true;
}

}  // namespace cmdproc
