// The lines with which this build's disk checker begins and ends every
// report. Where the interpreter's exit code does not carry the checker's
// (COMMAND /C on DOS), a report it began without its closing line in the
// listing was cut short.
#pragma once

constexpr char kCheckerReportStart[] = "CHKDSK report begins";
constexpr char kCheckerReportEnd[] = "CHKDSK report complete";
