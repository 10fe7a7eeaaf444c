// Redirection of a command's standard input and output.
#include "redirection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "platform/dos.h"
#include "platform/posix/host.h"

namespace cmdproc {

namespace {

struct Operator {
  const char* text;
  RedirectKind kind;
};

// Longest first, so that ">>" is not read as ">" followed by ">".
const Operator kOperators[] = {
    {">>", RedirectKind::kAppend},
    {">", RedirectKind::kOutput},
    {"<", RedirectKind::kInput},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isOperatorChar(char c) { return c == '>' || c == '<' || c == '|'; }

const Operator* operatorAt(const std::string& line, size_t pos) {
  for (const Operator& op : kOperators) {
    if (line.compare(pos, std::strlen(op.text), op.text) == 0) return &op;
  }
  return nullptr;
}

std::string describe(dos::DosError error) { return "error " + std::to_string(error); }

// Opens `name` for appending, creating it when missing; the DOS view has no
// call for that, so the name is mapped to the host like every other.
dos::DosError openAppend(const std::string& name, int* fd) {
  std::string hostPath;
  if (dos::DosError error = host::toHost(name.c_str(), &hostPath)) return error;
  *fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (*fd < 0) return host::fromErrno(errno);
  return dos::kOk;
}

dos::DosError openOutput(const ParsedLine& parsed, int* fd) {
  if (parsed.output == RedirectKind::kAppend) return openAppend(parsed.outputFile, fd);
  dos::Handle handle = -1;
  dos::DosError error = dos::createFile(parsed.outputFile.c_str(), &handle);
  *fd = handle;
  return error;
}

}  // namespace

ParsedLine parseRedirections(const std::string& line) {
  ParsedLine parsed;
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == '|') {
      parsed.problem = "pipes are not supported";
      return parsed;
    }
    const Operator* op = operatorAt(line, pos);
    if (!op) {
      parsed.command += line[pos++];
      continue;
    }
    pos += std::strlen(op->text);
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    std::string file;
    while (pos < line.size() && !isBlank(line[pos]) && !isOperatorChar(line[pos])) {
      file += line[pos++];
    }
    if (file.empty()) {
      parsed.problem = std::string("no file name after ") + op->text;
      return parsed;
    }
    if (op->kind == RedirectKind::kInput) {
      parsed.hasInput = true;
      parsed.inputFile = file;
    } else {
      parsed.output = op->kind;
      parsed.outputFile = file;
    }
  }
  return parsed;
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
    close(outFd);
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
