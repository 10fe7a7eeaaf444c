// Mounts a test makes on purpose and undoes when it ends: a tmpfs (a file
// system without extent maps) and bind mounts (another mount of the same
// file system). Only root may mount; a mount that cannot be made says why,
// so the test can skip with the reason.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testmounts {

class TestMount {
 public:
  static TestMount tmpfs(const std::string& target) {
    return TestMount(target, mount("veldin-test", target.c_str(), "tmpfs", 0, "size=16m,mode=0755"),
                     "tmpfs");
  }
  static TestMount bind(const std::string& source, const std::string& target) {
    return TestMount(target, mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr),
                     "bind mount of " + source);
  }

  // Detached at once, even while something still uses it, so that nothing
  // removing the tree afterwards can reach through it.
  ~TestMount() {
    if (mounted_) umount2(target_.c_str(), MNT_DETACH);
  }
  TestMount(TestMount&& other) noexcept
      : target_(std::move(other.target_)), mounted_(other.mounted_), why_(std::move(other.why_)) {
    other.mounted_ = false;
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  TestMount& operator=(TestMount&&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount could not be made; empty once it is.
  const std::string& why() const { return why_; }

 private:
  TestMount(const std::string& target, int result, const std::string& what)
      : target_(target), mounted_(result == 0) {
    if (!mounted_) {
      why_ = "cannot make a " + what + " on " + target + ": " + std::strerror(errno);
      if (geteuid() != 0) why_ += " (mounting needs root)";
    }
  }

  std::string target_;
  bool mounted_;
  std::string why_;
};

}  // namespace testmounts
