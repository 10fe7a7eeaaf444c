// The listing scan: every line whose second character is ':' names a
// fragmented file; it is echoed, counted, and its blocks are added, unless
// the file is one of the run's own two work files; where the host keeps a
// list of the reported files, each one's path goes there too. Where the
// interpreter's exit code does not carry the checker's, a listing without
// every directory's whole report is an error, whatever it counted.
#include "cmdline/settings.h"
#include "report/report.h"
#include "run/console.h"
#include "run/totals.h"
#include "workfiles/workfiles.h"

namespace {

const char* const kBlocksBefore = "Contains ";
const char* const kBlocksAfter = " non-cont";
constexpr int16_t kBlocksBeforeLength = 9;
// The block start and length are 16-bit signed numbers: a line's positions
// must fit in them.
static_assert(dos::kLineCapacity + kBlocksBeforeLength <= 32767, "a listing line's positions fit 16 signed bits");

bool isFragmentedFileLine(const LineText& line) { return line.length >= 2 && line.at(2) == ':'; }

// The text between "Contains " and " non-cont", both searched from the start
// of the line; a missing marker counts as position 0.
Text<10> blockText(const LineText& line) {
  const int16_t start = static_cast<int16_t>(line.find(kBlocksBefore) + kBlocksBeforeLength);
  const int16_t length = static_cast<int16_t>(line.find(kBlocksAfter) - start);
  Text<10> text;
  if (length <= 0 || start > line.length) return text;
  const uint16_t available = static_cast<uint16_t>(line.length - start + 1);
  const uint16_t count = static_cast<uint16_t>(length) < available ? static_cast<uint16_t>(length) : available;
  text.add(line.bytes + start - 1, count);   // cut to 10 characters here
  return text;
}

void countLine(const LineText& line) {
  ++runTotals.fileCount;
  // The counter takes as many low bits of the number as it is wide.
  const uint32_t blocks = static_cast<uint32_t>(convertBlockText(blockText(line)));
  runTotals.blockCount = static_cast<dos::Counter>(runTotals.blockCount + static_cast<dos::Counter>(blocks));
}

void reportShortListing(dos::Counter directory) {
  LineText message;
  message.add("CHKDSK report incomplete for directory #").addNumber(directory);
  reportError(kErrBatchEnded, message);
}

// The path a fragmented-file line begins with, up to its first blank: a
// presented name holds none.
PathText reportedPath(const LineText& line) {
  uint16_t end = 0;
  while (end < line.length && line.bytes[end] != ' ') ++end;
  PathText path;
  path.assign(line.bytes, end);
  return path;
}

void checkHostList(dos::DosError error, uint16_t operation) {
  if (error != dos::kOk) runtimeStop(error, kSiteHostList, operation);
}

}  // namespace

void scanListing() {
  const WorkFileFullNames workFiles = workFileFullNames();
  TextChannel listingFile;
  openForReading(listingFile, listingFileName.c_str(), kSiteListing);

  TextChannel listFile;
  const bool toListFile = !settings.listName.empty();
  if (toListFile) {
    createChecked(listFile, settings.listName.c_str(), kSiteListFile);
    endLinesForUser(listFile);
  }
  TextChannel& report = toListFile ? listFile : stdOut;
  // Made at start-up; the scan fills it.
  const bool toHostList = dos::hostListAsked();

  LineText line;
  ReportEnds ends;
  while (readListingLine(listingFile, line)) {
    noteReportEnd(ends, line);
    if (!isFragmentedFileLine(line) || namesWorkFile(line, workFiles)) continue;
    putLine(report, line);
    if (toHostList) checkHostList(dos::addToHostList(reportedPath(line).c_str()), kOpWrite);
    countLine(line);
  }

  if (toListFile) closeChannel(listFile);
  if (toHostList) checkHostList(dos::closeHostList(), kOpClose);
  closeChannel(listingFile);
  if (dos::kListingShowsReportEnds) {
    const dos::Counter directory = firstShortReport(ends, runTotals.dirCount);
    if (directory != 0) reportShortListing(directory);
  }
}
