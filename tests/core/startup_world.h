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

inline bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace startup_world
