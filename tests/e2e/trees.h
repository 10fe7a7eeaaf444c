// Where the tests of hostile trees put their trees and how they run the
// programs as an unprivileged user: permission checks mean nothing to
// root, who reads a directory of mode 000.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// A directory in the build tree, on a file system that keeps extent maps
// (a /tmp on tmpfs keeps none), for a TempDir that the unprivileged user
// may reach.
std::string extentMapBase();

// A program and its arguments as a command to run.
struct Command {
  std::string program;
  std::vector<std::string> args;
};

// The unprivileged user: nobody.
constexpr uid_t kNobody = 65534;

// `program` with `args` run as the unprivileged user: through setpriv as
// `user` (and the group of the same number) when the tests run as root, as
// it is otherwise.
Command unprivileged(const std::string& program, const std::vector<std::string>& args, uid_t user = kNobody);

// Empty when the unprivileged user can reach and write `dir` and run the
// programs; otherwise why not, for the test to skip with. `dir` is handed
// to that user first when the tests run as root.
std::string whyNotUnprivileged(const std::string& dir, uid_t user = kNobody);

}  // namespace e2e
