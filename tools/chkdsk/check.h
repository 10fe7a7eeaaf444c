// One run of the disk checker over its command tail, as a function: the
// stand-alone chkdsk.com and the interpreter's own chkdsk command both
// carry out a check through it, with the same report.
#pragma once

#include <string>
#include <vector>

namespace chkdsk {

// Checks what the command tail "[d:][path][pattern]" names: writes the
// volume summary and, with a file pattern, the line of every matching file
// of that directory that is stored in more than one piece, to standard
// output (or the open descriptor `out`). Returns the exit status (0 when the
// check was carried out); never ends the process, and every call starts
// afresh.
int check(const std::string& tail, int out = 1);

// A check carried out ahead of its turn, on any thread: what it would have
// reported and warned, in order, and its status, all kept to be written
// when its turn comes.
struct CapturedCheck {
  struct Piece {
    bool warning;       // told on standard error, else report text
    std::string text;   // without "chkdsk: " and the line end, for a warning
  };
  std::vector<Piece> pieces;   // in the order the check gave them
  size_t bytes = 0;            // the text they hold
  bool outgrown = false;       // the report outgrew what a check ahead may hold: nothing is kept
  int status = 0;              // what check() would have returned
};
int checkAhead(const std::string& tail, CapturedCheck* into);
// Writes a check carried out ahead as check() would have written it, to
// `out`, and returns its status.
int replayCheck(const CapturedCheck& captured, int out);

}  // namespace chkdsk
