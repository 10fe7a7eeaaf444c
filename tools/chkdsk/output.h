// The checker's two outputs: its report on standard output (which a batch
// file appends to a listing) and its complaints on standard error; and how
// one check ends.
#pragma once

#include <string>

namespace chkdsk {

// Exit status for an invalid drive or path, for a report that could not be
// written out whole, and for a directory or file that should have been
// examined and was not.
constexpr int kInvalidTarget = 255;
constexpr int kWriteFailed = 101;
constexpr int kNotAllExamined = 1;

// Starts a check whose report goes to the descriptor `out`: nothing
// reported or held, no failure.
void beginCheck(int out);

// Ends the check: writes out what is still held and returns the check's
// exit status, 0 unless it failed.
int endCheck();

// Adds report text. It is held and written out in large pieces; a report
// that cannot be written whole fails the check with kWriteFailed, since a
// listing missing lines would mislead.
void report(const std::string& text);

// Writes "chkdsk: ", `text` and a line end to standard error, after the
// report text held so far, so that a terminal shows both in order.
void warn(const std::string& text);

// The check has failed: `text` is told through warn(), nothing more is
// reported or told, and endCheck() returns `status`. The caller returns
// rather than going on as if the check had succeeded; nothing here ends
// the process.
void fail(const std::string& text, int status);

// True once the check has failed.
bool failed();

// From now on this thread's checks are kept in `into` rather than written
// (null: written again).
struct CapturedCheck;
void captureInto(CapturedCheck* into);

}  // namespace chkdsk
