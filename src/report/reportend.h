// The line with which the disk checker ends every report that it wrote
// whole. Where the interpreter's exit code does not carry the checker's
// (COMMAND /C on DOS), a report without it in the listing was cut short.
#pragma once

constexpr char kCheckerReportEnd[] = "CHKDSK report complete";
