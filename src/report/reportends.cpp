// Whether the listing holds every directory's whole report: the command
// file numbers each directory's progress line from 1, and this build's
// checker closes each report it finished with kCheckerReportEnd (a DOS's
// own writes no such line, but never an empty report). A report cut by a
// full disk, a checker that failed, a directory whose lines never reached
// the listing: each leaves a number without its closing line, an empty
// report, or a gap.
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

void noteFirst(dos::Counter& first, dos::Counter directory) {
  if (first == 0) first = directory;
}

// The report of the directory now open ends here, closed or not.
void endOpenReport(ReportEnds& ends) {
  if (!ends.open) return;
  noteFirst(ends.hasLines ? ends.firstUnclosed : ends.firstMissing, ends.lastDirectory);
  ends.open = false;
}

dos::Counter earlier(dos::Counter a, dos::Counter b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

}  // namespace

void noteReportEnd(ReportEnds& ends, const LineText& line) {
  dos::Counter number = 0;
  if (progressNumber(line, &number)) {
    endOpenReport(ends);
    const dos::Counter expected = static_cast<dos::Counter>(ends.lastDirectory + 1);
    if (number != expected) noteFirst(ends.firstMissing, expected);
    ends.lastDirectory = number;
    ends.open = true;
    ends.hasLines = false;
  } else if (line.equals(kCheckerReportEnd)) {
    ends.open = false;
    ends.closesReports = true;
  } else {
    ends.hasLines = true;
  }
}

dos::Counter firstShortReport(const ReportEnds& ends, dos::Counter dirCount) {
  ReportEnds ended = ends;
  endOpenReport(ended);
  dos::Counter first = ended.firstMissing;
  if (ended.closesReports) first = earlier(first, ended.firstUnclosed);
  if (ended.lastDirectory != dirCount) first = earlier(first, static_cast<dos::Counter>(ended.lastDirectory + 1));
  return first;
}
