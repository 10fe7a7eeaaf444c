// Whether the listing holds every directory's whole report: the command
// file numbers each directory's progress line from 1, and this build's
// checker begins each report with kCheckerReportStart and closes each one
// it finished with kCheckerReportEnd (a DOS's own writes neither, but never
// an empty report). A report cut by a full disk, a checker that failed, a
// directory whose lines never reached the listing: each leaves a report
// begun but not closed, an empty report, or a gap in the numbers.
#include "report/report.h"
#include "report/reportend.h"

namespace {

constexpr char kProgressMark = '#';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of a progress line ("#12  D:\DIR\"); false for any other line.
bool progressNumber(const LineText& line, dos::Counter* number) {
  if (line.length < 2 || line.at(1) != kProgressMark || !isDigit(line.at(2))) return false;
  dos::Counter value = 0;
  for (uint16_t at = 2; at <= line.length && isDigit(line.at(at)); ++at)
    value = static_cast<dos::Counter>(value * 10 + (line.at(at) - '0'));
  *number = value;
  return true;
}

// The opening line, or as much of it as a full disk let through.
bool beginsCheckerReport(const LineText& line) {
  if (line.empty()) return false;
  for (uint16_t at = 1; at <= line.length; ++at)
    if (kCheckerReportStart[at - 1] == '\0' || line.at(at) != kCheckerReportStart[at - 1]) return false;
  return true;
}

void noteShort(ReportEnds& ends, dos::Counter directory) {
  if (ends.firstShort == 0) ends.firstShort = directory;
}

// The report of the directory now open ends here without its closing line.
void endOpenReport(ReportEnds& ends) {
  if (ends.open && (!ends.hasLines || ends.mustClose)) noteShort(ends, ends.lastDirectory);
  ends.open = false;
}

}  // namespace

void noteReportEnd(ReportEnds& ends, const LineText& line) {
  dos::Counter number = 0;
  if (progressNumber(line, &number)) {
    endOpenReport(ends);
    const dos::Counter expected = static_cast<dos::Counter>(ends.lastDirectory + 1);
    if (number != expected) noteShort(ends, expected);
    ends.lastDirectory = number;
    ends.open = true;
    ends.hasLines = false;
    ends.mustClose = false;
  } else if (line.equals(kCheckerReportEnd)) {
    ends.open = false;
  } else if (ends.open) {
    if (!ends.hasLines) ends.mustClose = beginsCheckerReport(line);
    ends.hasLines = true;
  }
}

dos::Counter firstShortReport(const ReportEnds& ends, dos::Counter dirCount) {
  ReportEnds ended = ends;
  endOpenReport(ended);
  if (ended.firstShort != 0) return ended.firstShort;
  if (ended.lastDirectory != dirCount) return static_cast<dos::Counter>(ended.lastDirectory + 1);
  return 0;
}
