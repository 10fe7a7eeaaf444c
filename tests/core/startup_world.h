// Worlds and console helpers shared by the start-up, run-sequence, help and
// work-file tests.
#pragma once

#include <string>
#include <vector>

#include "world.h"

namespace startup_world {

// The console bytes cut into lines at CR LF; a last piece without a line end
// is kept as a line of its own.
inline std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      result.push_back(bytes.substr(start));
      break;
    }
    result.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return result;
}

// Logged in at C:\WORK, with the disk checker along PATH and the command
// interpreter named by COMSPEC.
inline void loggedInWork(world::World& w) {
  w.makeDir("C:\\WORK");
  w.setCurrentDir("C:\\WORK");
  w.addProgram("C:\\DOS\\CHKDSK.COM", world::diskChecker());
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter());
  w.setEnv("PATH", "C:\\DOS");
  w.setEnv("COMSPEC", "C:\\COMMAND.COM");
}

// Fragmented-file lines as the disk checker writes them: `files` lines in
// C:\WORK holding `blocks` non-contiguous blocks between them, spread as
// evenly as they go.
inline std::string fragmentLines(int files, int blocks) {
  std::string text;
  for (int i = 0; i < files; ++i) {
    const int held = blocks / files + (i < blocks % files ? 1 : 0);
    text += "C:\\WORK\\F" + std::to_string(i) + ".TXT    Contains " + std::to_string(held) +
            " non-contiguous blocks\r\n";
  }
  return text;
}

// A disk checker that reports `report` for the command file's directories
// and nothing on the verify run (an empty tail).
inline world::Program checkerReporting(const std::string& report) {
  return [report](world::World& w, const std::string& tail) -> uint16_t {
    if (tail.find_first_not_of(' ') != std::string::npos) w.childWrite(report);
    return 0;
  };
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace startup_world
