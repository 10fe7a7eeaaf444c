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
  if (kept.fd >= 0) close(kept.fd);
  kept = KeptOutput{};
}

bool Redirection::apply(const ParsedLine& parsed) {
  int inFd = -1;
  int outFd = -1;
  if (parsed.hasInput) {
    dos::Handle handle = -1;
    if (dos::DosError error = dos::openRead(parsed.inputFile.c_str(), &handle)) {
      complain("cannot open " + parsed.inputFile + " for input (" + describe(error) + ")");
      return false;
    }
    inFd = handle;
  }
  if (parsed.output != RedirectKind::kNone) {
    if (dos::DosError error = openOutput(parsed, &outFd)) {
      complain("cannot open " + parsed.outputFile + " for output (" + describe(error) + ")");
      if (inFd >= 0) close(inFd);
      return false;
    }
  }
  if (inFd >= 0) {
    savedIn_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    dup2(inFd, 0);
    close(inFd);
  }
  if (outFd >= 0) {
    savedOut_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
    dup2(outFd, 1);
    if (outFd != kept.fd) close(outFd);
  }
  return true;
}

void Redirection::restore() {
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

}  // namespace cmdproc
