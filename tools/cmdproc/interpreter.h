// The interpreter's state while it carries out batch files, and the two
// operations that the other parts call back into.
#pragma once

#include <string>

namespace cmdproc {

// What carries over from one line of a batch file to the next, and into a
// batch file that another one starts.
struct Interpreter {
  bool echoOn = true;       // lines are shown after the prompt before they run
  int errorlevel = 0;       // of the last command carried out, 0 before any
  int depth = 0;            // batch files running inside one another right now
  int checkerFailure = 0;   // status of the last chkdsk command that failed,
                            // 0 while none has
};

// Batch files may start one another this deep; beyond it a runaway chain is
// stopped rather than left to exhaust descriptors and stack.
constexpr int kBatchDepthLimit = 16;

// Carries out every line of the batch file `name` (a DOS-view name). Returns
// false, after a message, when the file cannot be opened.
bool runBatch(Interpreter& interpreter, const std::string& name);

// Carries out one line of a batch file.
void runLine(Interpreter& interpreter, const std::string& line);

// Writes the appends that the kept file still holds; a failure is the
// failure of the checks whose reports they are.
void writeHeldAppends(Interpreter& interpreter);

// How the run ends: the errorlevel of the last command, or, when that is
// 0, the status of the last chkdsk command that failed, so that a check
// that could not be carried out is never hidden by the lines after it.
inline int runStatus(const Interpreter& interpreter) {
  return interpreter.errorlevel != 0 ? interpreter.errorlevel : interpreter.checkerFailure;
}

}  // namespace cmdproc
