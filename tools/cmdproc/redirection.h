// The files that a line's redirections name: written to by a builtin
// itself, or made a program's standard handles around its run.
#pragma once

#include "lineparse.h"
#include "platform/dos.h"

namespace cmdproc {

// The files that a line's redirections name, opened for the one command
// that the line carries out. A builtin writes to the output file itself; a
// program gets the files as its standard handles, which restore() puts
// back.
class Redirection {
 public:
  // Opens the files of `parsed`. False, after a message, when a file cannot
  // be opened; nothing is left open then.
  bool open(const ParsedLine& parsed);
  // Where the line's standard output goes: the output file, or standard
  // output itself when there is none.
  int output() const { return out_ >= 0 ? out_ : 1; }
  // Points standard input and output at the opened files.
  void pointStandardHandles();
  void restore();
  ~Redirection();

 private:
  int in_ = -1;          // the input file, -1 for none
  int out_ = -1;         // the output file, -1 for none
  bool outKept_ = false; // out_ is the kept handle, which stays open
  int savedOut_ = -1;    // copy of the standard output in force before
  int savedIn_ = -1;     // copy of the standard input in force before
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

// The kept file's appends are held in memory and written in large pieces;
// a line that does nothing but append to it or write to the screen leaves
// them held. True for such a line.
bool appendsToKeptOutputOnly(const ParsedLine& parsed);
// True for a line whose standard output appends to the kept file.
bool appendsToKeptOutput(const ParsedLine& parsed);
// The handle kept open on that file, -1 while none is kept.
int keptOutputHandle();
// The name that file was opened under, "" while none is kept.
std::string keptOutputName();
// Writes what the kept file's appends still hold: 0, or the write's DOS error.
dos::DosError writeKeptOutput();

}  // namespace cmdproc
