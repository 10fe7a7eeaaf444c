// The checker's two outputs: its report on standard output (which a batch
// file appends to a listing) and its complaints on standard error.
#pragma once

#include <string>

namespace chkdsk {

// Exit status for an invalid drive or path, for a report that could not be
// written out whole, and for a directory or file that should have been
// examined and was not.
constexpr int kInvalidTarget = 255;
constexpr int kWriteFailed = 101;
constexpr int kNotAllExamined = 1;

// Writes report text; a report that cannot be written whole ends the
// checker with kWriteFailed, since a listing missing lines would mislead.
void report(const std::string& text);

// Writes "chkdsk: ", `text` and a line end to standard error.
void warn(const std::string& text);

[[noreturn]] void fail(const std::string& text, int status);

}  // namespace chkdsk
