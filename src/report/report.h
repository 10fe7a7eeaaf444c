// The listing scan: fragmented-file lines and their totals.
#pragma once

#include <cstdint>

#include "run/channel.h"
#include "run/text.h"

void scanListing();

// Reads the next line of a listing; false when the listing has ended (at
// its physical end or at the first Ctrl-Z) and no line was read.
bool readListingLine(TextChannel& listing, LineText& line);

// The two work files, and the file standard output goes to, under the full
// names the checker gives the files it reports; empty text for a name the
// system cannot complete, or for an output that is no file.
struct WorkFileFullNames {
  PathText commandFile;      // the command file's full name
  PathText listing;          // the listing's full name
  PathText standardOutput;   // the full name of the file standard output goes to
};
WorkFileFullNames workFileFullNames();

// True when a fragmented-file line is about one of the run's own files: its
// path, up to the blank that ends it, is one of the full names.
bool namesWorkFile(const LineText& line, const WorkFileFullNames& names);

// What the listing has shown so far of the directories' reports, line by
// line: each numbered progress line opens one. This build's checker begins
// each with its opening line and ends it with its closing line; a report
// it began must be closed. A DOS's own checker writes neither line, so its
// reports are only required to be there and not empty.
struct ReportEnds {
  dos::Counter lastDirectory = 0;   // number of the last progress line, 0 before the first
  bool open = false;                // that directory's report has not ended yet
  bool hasLines = false;            // ... and the listing holds lines of it
  bool mustClose = false;           // ... and this build's checker began it
  dos::Counter firstShort = 0;      // first directory found without a whole report, 0 for none
};
void noteReportEnd(ReportEnds& ends, const LineText& line);

// The first of the walk's `dirCount` directories whose report the listing
// does not hold whole; 0 when it holds every one.
dos::Counter firstShortReport(const ReportEnds& ends, dos::Counter dirCount);

// Converts a block text: blanks, sign, decimal or "$" hexadecimal; 0 for
// anything that is not a number within 32 bits.
int32_t convertBlockText(const Text<10>& text);
