// What a run of VELDIN or of the interpreter shows, made comparable with
// another run's: the work files' random names replaced by fixed ones, and
// the volume figures, which change as the disk does, left out.
#pragma once

#include <string>

namespace e2e {

struct SeenRun {
  std::string commandFile;
  std::string listing;   // without the lines of changing volume figures
  std::string screen;
  int status = -1;
};

// Every `from` in the text replaced by `to`.
void replaceAll(std::string* text, const std::string& from, const std::string& to);

// The host path of the listing that the command file's checks append to.
std::string listingOf(const std::string& commandFile);

// The run as seen, its work files' names and its volume figures taken out.
SeenRun normalized(SeenRun seen);

// Both runs show the same status, command file, listing and screen.
void expectSameRun(const SeenRun& one, const SeenRun& other, const std::string& what);

}  // namespace e2e
