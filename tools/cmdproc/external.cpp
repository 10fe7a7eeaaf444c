// External commands: finding a program file and running it.
#include "external.h"

#include <strings.h>
#include <unistd.h>

#include <vector>

#include "../dostext.h"
#include "console.h"
#include "dos_limits.h"
#include "platform/dos.h"
#include "platform/posix/host.h"
#include "redirection.h"
#include "userbreak.h"

namespace cmdproc {

namespace {

// Tried in this order in every directory; the host's names keep their
// case, so each extension is tried in both.
const char* const kExtensions[] = {".com", ".COM", ".exe", ".EXE", ".bat", ".BAT"};

bool hasPath(const std::string& name) { return dostext::lastElementStart(name) > 0; }

// A name that says where it lies from a root ("\X", "D:\X"), not from a
// current directory ("X\Y", ".\Y", "D:Y").
bool isAbsolute(const std::string& name) {
  size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  return start < name.size() && (name[start] == '\\' || name[start] == '/');
}

// The extension of the name's last element, its dot included, or "".
std::string extensionOf(const std::string& name) {
  size_t dot = name.find('.', dostext::lastElementStart(name));
  return dot == std::string::npos ? "" : name.substr(dot);
}

bool isBatchName(const std::string& name) {
  return strcasecmp(extensionOf(name).c_str(), ".bat") == 0;
}

// A file counts when it exists and is not a directory; a program other than
// a batch file must also be one the host would run, so that a data file
// early along PATH does not hide a program further on.
bool isCandidate(const std::string& file) {
  uint8_t attributes = 0;
  if (dos::getAttributes(file.c_str(), &attributes) != dos::kOk) return false;
  if (attributes & (dos::kAttrDirectory | dos::kAttrVolume)) return false;
  if (isBatchName(file)) return true;
  std::string hostPath;
  return host::toHost(file.c_str(), &hostPath) == dos::kOk &&
         access(hostPath.c_str(), X_OK) == 0;
}

std::string findIn(const std::string& dir, const std::string& name) {
  std::string base = dostext::joinPath(dir, name);
  if (!extensionOf(name).empty()) return isCandidate(base) ? base : "";
  if (isCandidate(base)) return base;
  for (const char* extension : kExtensions) {
    if (isCandidate(base + extension)) return base + extension;
  }
  return "";
}

// The PATH entries, every one of them however long PATH is; an empty entry
// is the root of the current drive; a ';' at the very end adds nothing.
std::vector<std::string> pathDirectories() {
  std::vector<std::string> out;
  std::string path = host::dosSearchPath();
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    out.push_back(entry.empty() ? "\\" : entry);
    start = end + 1;
  }
  return out;
}

int runProgram(const std::string& program, const std::string& tail) {
  // The program may rename or remove any file, the one that a kept handle
  // stands for included.
  forgetKeptOutput();
  holdBreakForChild();
  dos::DosError error = dos::execute(program.c_str(), tail.c_str());
  endIfBrokenDuringChild();
  if (error != dos::kOk) {
    complain("cannot run " + program + " (error " + std::to_string(error) + ")");
    return 1;
  }
  uint16_t word = dos::lastExitCode();
  if (word >> 8) {
    complain(program + " was ended by " + (word >> 8 == 1 ? "an interrupt" : "a signal"));
    return 255;
  }
  return word & 0xFF;
}

}  // namespace

std::string findProgram(const std::string& name) {
  if (name.empty()) return "";
  if (hasPath(name)) {
    bool mayLook = dos::kProgramsFromCurrentDirectory || isAbsolute(name);
    return mayLook ? findIn("", name) : "";
  }
  if (dos::kProgramsFromCurrentDirectory) {
    std::string found = findIn("", name);
    if (!found.empty()) return found;
  }
  for (const std::string& dir : pathDirectories()) {
    std::string found = findIn(dir, name);
    if (!found.empty()) return found;
  }
  return "";
}

int runExternal(Interpreter& interpreter, const std::string& name, const std::string& tail) {
  std::string program = findProgram(name);
  if (program.empty()) {
    complain("Bad command or file name - " + name);
    return 1;
  }
  if (!isBatchName(program)) return runProgram(program, tail);
  if (interpreter.depth >= kBatchDepthLimit) {
    complain("batch files nested too deep - " + program);
    return 1;
  }
  return runBatch(interpreter, program) ? interpreter.errorlevel : 1;
}

}  // namespace cmdproc
