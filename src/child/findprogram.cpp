// Finding a program file: the current directory first where the platform
// runs programs from there, then each entry of a ";"-separated directory
// list.
#include "child/child.h"
#include "dos_limits.h"
#include "platform/dos.h"

namespace {

// A directory or a volume label of that name is no program.
bool isProgramFile(const PathText& name) {
  uint8_t attributes = 0;
  if (dos::getAttributes(name.c_str(), &attributes) != dos::kOk) return false;
  return (attributes & (dos::kAttrDirectory | dos::kAttrVolume)) == 0;
}

// `dir` and the program's name, with a backslash between unless `dir` ends
// in one or in a drive's colon. An empty entry thus names the current root.
PathText nameIn(const PathText& dir, const char* program) {
  PathText name;
  name.assign(dir);
  if (dir.last() != '\\' && dir.last() != ':') name.add('\\');
  return name.add(program);
}

}  // namespace

PathText findProgram(const char* program, const LineText& path) {
  PathText name;
  if (dos::kProgramsFromCurrentDirectory) {
    name.assign(program);
    if (isProgramFile(name)) return name;
  }

  // Each entry runs up to the next ";"; a ";" at the very end starts none.
  uint16_t pos = 1;
  while (pos <= path.length) {
    PathText dir;
    while (pos <= path.length && path.at(pos) != ';') dir.add(path.at(pos++));
    ++pos;  // over the ";"
    name = nameIn(dir, program);
    if (isProgramFile(name)) return name;
  }
  return PathText{};
}
