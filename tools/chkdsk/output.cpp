// The checker's report on standard output and its complaints on standard
// error, for one check at a time.
#include "output.h"

#include <cstdint>

#include "../wholetext.h"
#include "check.h"
#include "platform/dos.h"

namespace chkdsk {

namespace {

// Report text gathered beyond this size is written out at once, so that a
// directory of any size needs no more than this buffer.
constexpr size_t kHeldLimit = 64 * 1024;
// A check ahead keeps at most this much of its report, so that the checks
// read ahead hold little memory however large a directory is; beyond it the
// check is made again at its turn, its report written as it goes.
constexpr size_t kMostCaptured = 256 * 1024;

// One check in progress.
struct CheckState {
  std::string held;   // report text not yet written out
  int status = 0;     // the exit status, non-zero once the check has failed
  int out = 1;        // where the report goes
};

thread_local CheckState state;

// Where the checks of this thread are captured instead of written, or null.
thread_local CapturedCheck* capturing = nullptr;

// The report's lines are DOS text, CR LF, as a listing holds them; on the
// checker's own standard output a person or the host's tools read them, in
// the user's line end.
std::string asWritten(const std::string& text, int out) {
  if (out != dos::kStdOut) return text;
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += dos::kUserLineEnd;
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

// Keeps a piece of a check ahead; once the pieces outgrow the bound, none
// is kept and nothing more is gathered.
void capture(bool warning, const std::string& text) {
  if (capturing->outgrown) return;
  if (capturing->bytes + text.size() > kMostCaptured) {
    capturing->pieces.clear();
    capturing->bytes = 0;
    capturing->outgrown = true;
    // As after a failed write: nothing more is reported or told.
    state.status = kWriteFailed;
    return;
  }
  capturing->pieces.push_back({warning, text});
  capturing->bytes += text.size();
}

// A report that cannot be written fails its check; the failure is told
// once per process, with its error.
void writeHeld() {
  if (state.held.empty() || state.status != 0) return;
  if (capturing != nullptr) {
    capture(false, state.held);
    state.held.clear();
    return;
  }
  const dos::DosError error = wholetext::writeWhole(static_cast<dos::Handle>(state.out), asWritten(state.held, state.out));
  state.held.clear();
  if (error == dos::kOk) return;
  if (wholetext::firstFailedWrite())
    warn("cannot write the report (error " + std::to_string(error) + "); later failed writes are not told");
  state.status = kWriteFailed;
}

}  // namespace

void beginCheck(int out) {
  // The buffer keeps its room from one check to the next.
  state.held.clear();
  state.held.reserve(kHeldLimit);
  state.status = 0;
  state.out = out;
}

int endCheck() {
  writeHeld();
  state.held.clear();
  return state.status;
}

void report(const std::string& text) {
  if (state.status != 0) return;
  state.held += text;
  if (state.held.size() >= kHeldLimit) writeHeld();
}

void warn(const std::string& text) {
  if (state.status != 0) return;
  writeHeld();
  if (capturing != nullptr) {
    capture(true, text);
    return;
  }
  wholetext::writeAll(dos::kStdErr, "chkdsk: " + text + dos::kUserLineEnd);
}

void fail(const std::string& text, int status) {
  if (state.status != 0) return;
  warn(text);
  state.held.clear();
  state.status = status;
}

bool failed() { return state.status != 0; }

void captureInto(CapturedCheck* into) { capturing = into; }

}  // namespace chkdsk
