// Redirection of a command's standard input and output to files.
#include "redirection.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

namespace cmdproc {

namespace {

// The handle kept open on the file that the last line appended to.
struct KeptOutput {
  std::string name;   // that file's name as the line gave it
  int fd = -1;        // open for appending; -1 while none is kept
};

KeptOutput kept;

std::string describe(dos::DosError error) { return "error " + std::to_string(error); }

// The handle that appends to `name`: the kept one when it is for that
// name, else a new one, which is then kept.
dos::DosError appendHandle(const std::string& name, int* fd) {
  if (kept.fd >= 0 && kept.name == name) {
    *fd = kept.fd;
    return dos::kOk;
  }
  forgetKeptOutput();
  if (dos::DosError error = host::openAppend(name.c_str(), fd)) return error;
  host::gatherAppendsTo(*fd, name.c_str());
  kept.name = name;
  kept.fd = *fd;
  return dos::kOk;
}

dos::DosError openOutput(const ParsedLine& parsed, int* fd) {
  if (parsed.output == RedirectKind::kAppend) return appendHandle(parsed.outputFile, fd);
  dos::Handle handle = -1;
  dos::DosError error = dos::createFile(parsed.outputFile.c_str(), &handle);
  *fd = handle;
  return error;
}

}  // namespace

void forgetKeptOutput() {
  if (kept.fd >= 0) {
    host::releaseGatheredAppends();
    close(kept.fd);
  }
  kept = KeptOutput{};
}

bool appendsToKeptOutputOnly(const ParsedLine& parsed) {
  if (parsed.hasInput) return false;
  return parsed.output == RedirectKind::kNone || appendsToKeptOutput(parsed);
}

bool appendsToKeptOutput(const ParsedLine& parsed) {
  return parsed.output == RedirectKind::kAppend && kept.fd >= 0 && parsed.outputFile == kept.name;
}

int keptOutputHandle() { return kept.fd; }

std::string keptOutputName() { return kept.fd >= 0 ? kept.name : std::string(); }

dos::DosError writeKeptOutput() { return host::writeGatheredAppends(); }

bool Redirection::open(const ParsedLine& parsed) {
  if (parsed.hasInput) {
    dos::Handle handle = -1;
    if (dos::DosError error = dos::openRead(parsed.inputFile.c_str(), &handle)) {
      complain("cannot open " + parsed.inputFile + " for input (" + describe(error) + ")");
      return false;
    }
    in_ = handle;
  }
  if (parsed.output != RedirectKind::kNone) {
    if (dos::DosError error = openOutput(parsed, &out_)) {
      complain("cannot open " + parsed.outputFile + " for output (" + describe(error) + ")");
      out_ = -1;
      if (in_ >= 0) close(in_);
      in_ = -1;
      return false;
    }
    outKept_ = out_ == kept.fd;
  }
  return true;
}

void Redirection::pointStandardHandles() {
  if (in_ >= 0) {
    savedIn_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    dup2(in_, 0);
  }
  if (out_ >= 0) {
    savedOut_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
    dup2(out_, 1);
  }
  if (in_ >= 0 || out_ >= 0) host::standardHandlesMoved();
}

void Redirection::restore() {
  if (savedOut_ >= 0 || savedIn_ >= 0) host::standardHandlesMoved();
  if (savedOut_ >= 0) {
    dup2(savedOut_, 1);
    close(savedOut_);
    savedOut_ = -1;
  }
  if (savedIn_ >= 0) {
    dup2(savedIn_, 0);
    close(savedIn_);
    savedIn_ = -1;
  }
}

Redirection::~Redirection() {
  restore();
  if (in_ >= 0) close(in_);
  if (out_ >= 0 && !outKept_) close(out_);
}

}  // namespace cmdproc
