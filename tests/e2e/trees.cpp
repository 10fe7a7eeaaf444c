// Trees on a file system with extent maps, and runs as an unprivileged user.
#include "trees.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "harness.h"

namespace e2e {

namespace {

const char kSetpriv[] = "/usr/bin/setpriv";

// Whether `check` holds in a child that has become `user`.
bool holdsFor(uid_t user, const std::function<bool()>& check) {
  // The switch of user cannot be undone, so it happens in a child and the test process stays root.
  const pid_t child = fork();
  if (child == 0) {
    // Groups and gid go first: after setuid the child is no longer root and could not change them.
    // Exit status 2 makes a failed switch count as the check not holding.
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
    // _exit leaves out the exit handlers and stdio buffers copied from the parent.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Hands `dir` and everything below it to `user`.
void giveTo(const std::string& dir, uid_t user) {
  std::function<void(const std::string&)> give = [&](const std::string& path) {
    // lchown and lstat act on a symbolic link itself, so neither the handover nor the descent
    // follows one out of the tree.
    if (lchown(path.c_str(), user, user) != 0) return;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    for (const std::string& name : entries(path)) give(path + "/" + name);
  };
  give(dir);
}

}  // namespace

std::string extentMapBase() { return binDir() + "/.."; }

Command unprivileged(const std::string& program, const std::vector<std::string>& args, uid_t user) {
  if (geteuid() != 0) return {program, args};
  std::vector<std::string> all{"--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                               "--clear-groups", program};
  all.insert(all.end(), args.begin(), args.end());
  return {kSetpriv, all};
}

std::string whyNotUnprivileged(const std::string& dir, uid_t user) {
  if (geteuid() != 0) return "";
  if (access(kSetpriv, X_OK) != 0) return std::string("no ") + kSetpriv + " to run the programs as nobody";
  chmod(dir.c_str(), 0755);
  // Only what exists now changes hands; files root adds later need another call.
  giveTo(dir, user);
  const std::string veldin = program("veldin");
  // access() judges by the real uid, which root's setuid has changed too, so the answer is the
  // user's.
  if (!holdsFor(user, [&] {
        return access(dir.c_str(), R_OK | W_OK | X_OK) == 0 && access(veldin.c_str(), X_OK) == 0;
      }))
    return "user " + std::to_string(user) + " cannot reach " + dir + " or run " + veldin + " (a directory on the way is closed to others)";
  return "";
}

}  // namespace e2e
