// The lines the checker writes about the run's own work files: the command
// file and the listing lie in the work directory, often inside the tree
// walked, and the listing grows while the checker runs. A line about one of
// them tells of VELDIN's own file, which is gone when the run ends, not of
// one of the user's. So does a line about the file that VELDIN's own output
// goes to (veldin > report.txt inside the tree), which grows as it runs.
#include "report/report.h"
#include "workfiles/workfiles.h"

namespace {

// The full name the system gives `name`, or empty text when it gives none
// (or there is no name: the empty text would name the current directory).
PathText fullNameOf(const PathText& name) {
  char full[dos::kPathCapacity + 1] = {};
  PathText text;
  if (!name.empty() && dos::trueName(name.c_str(), full, sizeof full) == dos::kOk) text.assign(full);
  return text;
}

// The path a fragmented-file line begins with runs up to its first blank:
// a presented name holds none.
bool lineNames(const LineText& line, const PathText& fullName) {
  if (fullName.empty() || line.length < fullName.length) return false;
  for (uint16_t i = 0; i < fullName.length; ++i)
    if (line.bytes[i] != fullName.bytes[i]) return false;
  return line.length == fullName.length || line.bytes[fullName.length] == ' ';
}

}  // namespace

WorkFileFullNames workFileFullNames() {
  WorkFileFullNames names;
  names.commandFile = fullNameOf(commandFileName);
  names.listing = fullNameOf(listingFileName);
  char output[dos::kPathCapacity + 1] = {};
  if (dos::standardOutputName(output, sizeof output)) names.standardOutput.assign(output);
  return names;
}

bool namesWorkFile(const LineText& line, const WorkFileFullNames& names) {
  return lineNames(line, names.commandFile) || lineNames(line, names.listing) ||
         lineNames(line, names.standardOutput);
}
