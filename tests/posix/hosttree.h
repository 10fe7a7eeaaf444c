// A temporary host tree for the backend's tests: made under /tmp, the
// process's current directory while the test runs, the backend started
// over it with a fake command line, everything removed and the environment
// put back at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/host.h"

namespace posixtest {

// Environment variables put back as they were when the holder goes away.
class SavedVariables {
 public:
  explicit SavedVariables(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
  }
  ~SavedVariables() {
    for (const auto& [name, value, set] : saved_) {
      if (set) setenv(name.c_str(), value.c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  SavedVariables(const SavedVariables&) = delete;
  SavedVariables& operator=(const SavedVariables&) = delete;

 private:
  struct Saved {
    std::string name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
};

class HostTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startDir_ = cwd;
    char pattern[] = "/tmp/veldin-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);   // other users may look in (read-only checks)
    ASSERT_EQ(chdir(root_.c_str()), 0);
    unsetenv("DOSDRIVES");
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &startSignals_[i]);
  }

  void TearDown() override {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &startSignals_[i], nullptr);
    if (chdir(startDir_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << startDir_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Starts the backend as a program would, with `args` after the program name.
  void start(std::initializer_list<const char*> args = {}) {
    std::vector<char*> argv{const_cast<char*>("veldin")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    host::start(static_cast<int>(argv.size() - 1), argv.data());
  }

  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  // The tree's host path in the DOS view of drive C:, "C:\tmp\veldin-host-XXXXXX".
  std::string dos(const std::string& relative = "") const {
    std::string out = "C:" + root_;
    if (!relative.empty()) out += "/" + relative;
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }

  void makeDir(const std::string& relative) const {
    ASSERT_EQ(mkdir(host(relative).c_str(), 0755), 0) << relative;
  }
  void writeFile(const std::string& relative, const std::string& content = "", mode_t mode = 0644) const {
    const int fd = open(host(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << relative;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    chmod(host(relative).c_str(), mode);
  }
  std::string readFile(const std::string& relative) const {
    std::string out;
    const int fd = open(host(relative).c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fd);
    return out;
  }
  bool exists(const std::string& relative) const {
    struct stat st;
    return lstat(host(relative).c_str(), &st) == 0;
  }

  const std::string& root() const { return root_; }

 private:
  std::string startDir_;
  std::string root_;
  SavedVariables variables_{"DOSDRIVES", "COMSPEC", "LC_ALL", "LC_CTYPE", "LANG", "PATH"};
  // The backend's start takes these over; each test gets them back as they were.
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kSignals.size()> startSignals_{};
};

}  // namespace posixtest
