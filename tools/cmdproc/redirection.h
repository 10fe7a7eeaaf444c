// Pointing the standard handles at the files that a line's redirections
// name, around the one command that the line carries out.
#pragma once

#include "lineparse.h"

namespace cmdproc {

// The standard handles as they were before a command's redirections; put
// back by restore().
class Redirection {
 public:
  // Opens the files of `parsed` and points standard input and output at
  // them. False, after a message, when a file cannot be opened; nothing is
  // changed then.
  bool apply(const ParsedLine& parsed);
  void restore();
  ~Redirection() { restore(); }

 private:
  int savedOut_ = -1;   // copy of the standard output in force before
  int savedIn_ = -1;    // copy of the standard input in force before
};

// The file that the last line appended to (">>") is kept open, and a line
// that appends to the same name uses that handle again instead of opening
// the file anew: a command file appends to its listing on every line. The
// handle appends, so whatever else was written to the file in between
// stays in order; what it assumes is that the name still stands for the
// same file, which holds while the interpreter itself carries out the
// lines, since it renames and removes nothing. Before any program is run,
// which might do so, the kept handle is given up here.
void forgetKeptOutput();

}  // namespace cmdproc
