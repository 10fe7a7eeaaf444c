// One run of the disk checker over its command tail, as a function: the
// stand-alone chkdsk.com and the interpreter's own chkdsk command both
// carry out a check through it, with the same report.
#pragma once

#include <string>

namespace chkdsk {

// Checks what the command tail "[d:][path][pattern]" names: writes the
// volume summary and, with a file pattern, the line of every matching file
// of that directory that is stored in more than one piece, to standard
// output (or the open descriptor `out`). Returns the exit status (0 when the
// check was carried out); never ends the process, and every call starts
// afresh.
int check(const std::string& tail, int out = 1);

}  // namespace chkdsk
