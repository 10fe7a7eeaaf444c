// What the complete-run tests expect to see: the names the work files will
// get, the checker's summary on the verify run and the report at the end.
#pragma once

#include <string>
#include <vector>

#include "startup_world.h"
#include "world.h"

namespace fullrun_world {

struct WorkFiles {
  std::string commandFile;   // full name of the command file
  std::string listing;       // full name of the listing file
};

// The names the next run's two work files get in `dir` (as the run will
// write them: `shownDir` in front when the work directory is given
// relative). Every world makes the same unique names in the same order, so
// a twin world with the directory alone tells them.
inline WorkFiles workFilesIn(const std::string& dir, const std::string& shownDir = "") {
  world::World twin;
  if (dir[0] != 'C') twin.addDrive(dir[0]);
  if (dir.size() > 3) twin.makeDir(dir);
  const std::string shown = shownDir.empty() ? dir : shownDir;
  const std::string separated = shown.back() == '\\' ? shown : shown + "\\";
  const std::string first = twin.nextUniqueName(dir);
  twin.addFile((dir.back() == '\\' ? dir : dir + "\\") + first);
  const std::string second = twin.nextUniqueName(dir);
  return {separated + first + ".bat", separated + second + ".chk"};
}

inline std::string rightAligned(size_t number) {
  std::string text = std::to_string(number);
  return std::string(text.size() < 12 ? 12 - text.size() : 0, ' ') + text;
}

// The summary the world's disk checker shows for a drive as it is now.
inline std::string checkerSummary(world::World& w, char drive) {
  size_t total = 0, used = 0;
  w.diskSpace(drive, &total, &used);
  return "\r\n" + rightAligned(total) + " bytes total disk space\r\n" + rightAligned(used) +
         " bytes in user files\r\n" + rightAligned(total - used) + " bytes available on disk\r\n\r\n";
}

// The console lines after "searching for fragmented file names from
// CHKDSK": the echoed lines and the two totals.
inline std::vector<std::string> reportLines(const std::string& console) {
  const std::vector<std::string> all = startup_world::lines(console);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == "searching for fragmented file names from CHKDSK")
      return std::vector<std::string>(all.begin() + static_cast<long>(i) + 1, all.end());
  return {};
}

// The console bytes after the line that ends with the walk's two counts.
inline std::string afterCounts(const std::string& console) {
  const size_t counts = console.find("   files=");
  if (counts == std::string::npos) return "";
  const size_t end = console.find("\r\n", counts);
  return end == std::string::npos ? "" : console.substr(end + 2);
}

}  // namespace fullrun_world
