// chkdsk.com for DOS: the disk checker that VELDIN runs once per directory.
// For "chkdsk [d:][path][pattern]" it writes, between an opening and a
// closing line, the volume summary and, with a file pattern, one line for
// every matching file of that directory whose clusters lie in more than one
// piece, read from the FAT itself. A check that fails, a write included,
// ends with a non-zero errorlevel and without the closing line.
// Assumes real-mode DOS 3.1 or later and the DOS backend (a .COM image).
#include "fat.h"
#include "sectors.h"
#include "platform/dos.h"
#include "platform/dos/internal.h"
#include "report/reportend.h"
#include "run/text.h"

namespace {

using dosbackend::callDos;
using dosbackend::int21;
using dosbackend::offsetOf;
using dosbackend::Registers;

constexpr uint8_t kInvalidTarget = 255;
constexpr uint8_t kWriteFailed = 101;
constexpr uint8_t kSummaryColumns = 14;

using Line = Text<255>;

void writeTo(dos::Handle handle, const Line& line) {
  uint16_t written = 0;
  if (dos::writeHandle(handle, line.bytes, line.length, &written) != dos::kOk || written != line.length) {
    if (handle == dos::kStdOut) dos::terminate(kWriteFailed);
  }
}

void report(const Line& line) { writeTo(dos::kStdOut, line); }

[[noreturn]] void fail(const char* text, const char* subject) {
  Line line;
  line.add("chkdsk: ").add(text).add(subject).add("\r\n");
  writeTo(dos::kStdErr, line);
  dos::terminate(kInvalidTarget);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The one argument: the tail's first word. Anything after it is refused.
void readArgument(Line* argument) {
  char tail[128];
  dos::commandLine(tail, sizeof tail);
  size_t at = 0;
  while (isBlank(tail[at])) ++at;
  while (tail[at] != '\0' && !isBlank(tail[at])) argument->add(tail[at++]);
  while (isBlank(tail[at])) ++at;
  if (tail[at] != '\0') fail("Too many parameters - ", tail + at);
}

// The argument split after its last "\", "/" or ":".
struct Target {
  Line directory;     // the drive and directory part, separator included
  Line lastElement;   // a file pattern, a name, or nothing
};

Target splitTarget(const Line& argument) {
  uint16_t cut = 0;
  for (uint16_t i = 0; i < argument.length; ++i)
    if (isSeparator(argument.bytes[i])) cut = static_cast<uint16_t>(i + 1);
  Target target;
  target.directory.assign(argument.bytes, cut);
  target.lastElement.assign(argument.bytes + cut);
  return target;
}

bool hasWildcard(const Line& element) { return element.find("*") != 0 || element.find("?") != 0; }

bool isDirectory(const char* name) {
  uint8_t attributes = 0;
  return dos::getAttributes(name, &attributes) == dos::kOk && (attributes & dos::kAttrDirectory) != 0;
}

uint8_t currentDrive() {
  Registers r;
  r.ax = 0x1900;
  int21(r);
  return static_cast<uint8_t>(r.ax);
}

// Function 36h; false for a drive that does not exist.
bool driveFigures(uint8_t drive, fatdisk::DriveFigures* figures) {
  Registers r;
  r.ax = 0x3600;
  r.dx = static_cast<uint16_t>(drive + 1);
  int21(r);
  if (r.ax == 0xFFFF) return false;
  *figures = {r.ax, r.bx, r.cx, r.dx};
  return true;
}

// The full name of a directory part, as the system's own (60h): drive,
// colon, backslash and the path in capitals, without a closing backslash
// except at the root.
bool canonicalDirectory(const Line& directory, Line* full) {
  Line lookup;
  lookup.assign(directory);
  if (lookup.empty() || lookup.last() == ':') lookup.add('.');
  else if (lookup.length > 1 && isSeparator(lookup.last()) && lookup.at(lookup.length - 1) != ':')
    lookup.cut(static_cast<uint16_t>(lookup.length - 1));
  const dosbackend::DosName name(lookup.c_str());
  char result[128] = {};
  Registers r;
  r.ax = 0x6000;
  r.si = offsetOf(name.bytes);
  r.di = offsetOf(result);
  if (callDos(r) != dos::kOk) return false;
  full->assign(result);
  return full->length >= 3 && full->at(3) == '\\';
}

void addFigure(Line& line, uint32_t value, const char* words) {
  line.addNumberPadded(value, kSummaryColumns).add(' ').add(words).add("\r\n");
}

void reportSummary(const fatdisk::DriveFigures& f) {
  const uint32_t unit = static_cast<uint32_t>(f.sectorsPerCluster) * f.bytesPerSector;
  Line lines;
  lines.add("\r\n");
  addFigure(lines, unit * f.totalClusters, "bytes total disk space");
  addFigure(lines, unit * static_cast<uint32_t>(f.totalClusters - f.freeClusters), "bytes in use");
  addFigure(lines, unit * f.freeClusters, "bytes available on disk");
  report(lines);
  lines.clear().add("\r\n");
  addFigure(lines, unit, "bytes in each allocation unit");
  addFigure(lines, f.totalClusters, "total allocation units on disk");
  addFigure(lines, f.freeClusters, "available allocation units on disk");
  lines.add("\r\n");
  report(lines);
}

// An 8.3 name or pattern in the blank-filled form of a directory entry; a
// "*" fills the rest of its part with "?".
void fcbForm(const char* name, char out[11]) {
  for (int i = 0; i < 11; ++i) out[i] = ' ';
  int at = 0;
  int field = 0;
  int width = 8;
  for (; *name != '\0'; ++name) {
    if (*name == '.' && field == 0) {
      field = 8;
      at = 0;
      width = 3;
      continue;
    }
    if (*name == '*') {
      while (at < width) out[field + at++] = '?';
      continue;
    }
    if (at < width) out[field + at++] = upper(*name);
  }
}

bool fcbMatches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// "NAME.EXT" from a directory entry's blank-filled name.
void addEntryName(Line& line, const fatdisk::DirEntry& entry) {
  for (int i = 0; i < 8 && entry.name[i] != ' '; ++i) line.add(entry.name[i]);
  if (entry.name[8] == ' ') return;
  line.add('.');
  for (int i = 8; i < 11 && entry.name[i] != ' '; ++i) line.add(entry.name[i]);
}

// Follows the path of `full` ("D:\A\B") from the root; false when an
// element is not a directory there.
bool openDirectory(fatdisk::Volume& volume, const Line& full, fatdisk::DirReader* reader) {
  fatdisk::startRoot(volume, reader);
  uint16_t at = 4;   // after "D:\"
  while (at <= full.length) {
    Line element;
    while (at <= full.length && full.at(at) != '\\') element.add(full.at(at++));
    ++at;
    if (element.empty()) continue;
    char wanted[11];
    fcbForm(element.c_str(), wanted);
    fatdisk::DirEntry entry;
    bool found = false;
    while (!found && fatdisk::nextEntry(volume, reader, &entry))
      found = (entry.attributes & dos::kAttrDirectory) != 0 && fcbMatches(wanted, entry.name);
    if (!found) return false;
    const uint32_t cluster = fatdisk::firstCluster(volume, entry);
    if (cluster == 0)
      fatdisk::startRoot(volume, reader);   // ".." of a directory below the root
    else
      fatdisk::startDirectory(cluster, reader);
  }
  return true;
}

void examineFiles(uint8_t drive, const fatdisk::DriveFigures& figures, const Line& full, const Line& pattern) {
  static fatdisk::SectorSource source;
  static fatdisk::Volume volume;
  Line driveName;
  driveName.add(static_cast<char>('A' + drive)).add(':');
  if (!fatdisk::findSectorSource(drive, figures, &source) || !fatdisk::openVolume(source, &volume))
    fail("cannot read the file allocation table of drive ", driveName.c_str());
  static fatdisk::DirReader reader;
  if (!openDirectory(volume, full, &reader)) fail("Invalid path - ", full.c_str());

  char wanted[11];
  fcbForm(pattern.c_str(), wanted);
  uint16_t fragmented = 0;
  fatdisk::DirEntry entry;
  while (fatdisk::nextEntry(volume, &reader, &entry)) {
    if ((entry.attributes & (dos::kAttrDirectory | dos::kAttrVolume)) != 0) continue;
    if (!fcbMatches(wanted, entry.name)) continue;
    uint32_t pieces = 0;
    if (!fatdisk::chainPieces(volume, fatdisk::firstCluster(volume, entry), &pieces))
      fail("cannot read the file allocation table of drive ", driveName.c_str());
    if (pieces <= 1) continue;
    Line line;
    line.add(full);
    if (full.last() != '\\') line.add('\\');
    addEntryName(line, entry);
    line.add("    Contains ").addNumber(pieces).add(" non-contiguous blocks\r\n");
    report(line);
    ++fragmented;
  }
  if (reader.failed) fail("cannot read the directory ", full.c_str());
  if (fragmented == 0) {
    Line line;
    line.add("All specified file(s) are contiguous.\r\n");
    report(line);
  }
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  dosbackend::keepCommandTail();
  dos::installBreakHandler();
  Line argument;
  readArgument(&argument);
  Target target = splitTarget(argument);
  // A last element without wildcards that names a directory is one.
  if (!target.lastElement.empty() && !hasWildcard(target.lastElement) && isDirectory(argument.c_str())) {
    target.directory.assign(argument);
    target.lastElement.clear();
  }

  const bool namesDrive = target.directory.length >= 2 && target.directory.at(2) == ':';
  const uint8_t drive = namesDrive ? static_cast<uint8_t>(upper(target.directory.at(1)) - 'A') : currentDrive();
  fatdisk::DriveFigures figures;
  if ((namesDrive && drive > 25) || !driveFigures(drive, &figures)) fail("Invalid drive - ", target.directory.c_str());
  Line full;
  if (!canonicalDirectory(target.directory, &full) || (full.length > 3 && !isDirectory(full.c_str())))
    fail("Invalid path - ", target.directory.empty() ? "." : target.directory.c_str());

  // The report says from its first line that it ends with the closing one.
  Line start;
  start.add(kCheckerReportStart).add("\r\n");
  report(start);
  reportSummary(figures);
  if (!target.lastElement.empty()) examineFiles(drive, figures, full, target.lastElement);
  // Only a check that got this far ends its report with this line.
  Line end;
  end.add(kCheckerReportEnd).add("\r\n");
  report(end);
  dos::terminate(0);
}
