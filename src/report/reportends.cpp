// Whether the listing holds every directory's whole report: the command
// file numbers each directory's progress line from 1, and a checker that
// finished its report closes it with kCheckerReportEnd. A report cut by a
// full disk, a checker that failed, a directory whose lines never reached
// the listing: each leaves a number without its closing line, or a gap.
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

void noteShort(ReportEnds& ends, dos::Counter directory) {
  if (ends.firstShort == 0) ends.firstShort = directory;
}

}  // namespace

void noteReportEnd(ReportEnds& ends, const LineText& line) {
  dos::Counter number = 0;
  if (progressNumber(line, &number)) {
    if (ends.open) noteShort(ends, ends.lastDirectory);
    const dos::Counter expected = static_cast<dos::Counter>(ends.lastDirectory + 1);
    if (number != expected) noteShort(ends, expected);
    ends.lastDirectory = number;
    ends.open = true;
  } else if (line.equals(kCheckerReportEnd)) {
    ends.open = false;
  }
}

dos::Counter firstShortReport(const ReportEnds& ends, dos::Counter dirCount) {
  if (ends.firstShort != 0) return ends.firstShort;
  if (ends.open) return ends.lastDirectory;
  if (ends.lastDirectory != dirCount) return static_cast<dos::Counter>(ends.lastDirectory + 1);
  return 0;
}
