// DOS attributes of host entries.
// Assumes a POSIX host: lstat, access, st_dev telling file systems apart.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host::detail {

uint8_t attributesOf(const std::string& hostPath, const struct stat& entry, dev_t parentDevice) {
  uint8_t attributes = 0;
  const bool directory = S_ISDIR(entry.st_mode);   // a symbolic link never is
  if (directory) attributes |= dos::kAttrDirectory;
  if (S_ISREG(entry.st_mode)) attributes |= dos::kAttrArchive;
  // Another file system is another drive: the walk stays on its own.
  if (!(directory || S_ISREG(entry.st_mode)) || (directory && entry.st_dev != parentDevice))
    attributes |= dos::kAttrSystem;
  const size_t nameStart = hostPath.rfind('/') + 1;
  if (nameStart < hostPath.size() && hostPath[nameStart] == '.') attributes |= dos::kAttrHidden;
  // Only a refusal makes it read-only; a link that leads nowhere is not.
  if (access(hostPath.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    attributes |= dos::kAttrReadOnly;
  return attributes;
}

}  // namespace host::detail

namespace dos {

DosError getAttributes(const char* name, uint8_t* attributes) {
  using namespace host::detail;
  HostName target;
  const DosError error = resolve(name, &target);
  if (error != kOk) return error;
  struct stat entry;
  if (lstat(target.path.c_str(), &entry) != 0) return errorFor(errno, target.path);
  if (target.path == driveRoot(target.drive)) {
    *attributes = kAttrDirectory;
    return kOk;
  }
  struct stat parentEntry;
  const dev_t parentDevice =
      lstat(parentOf(target.path).c_str(), &parentEntry) == 0 ? parentEntry.st_dev : entry.st_dev;
  *attributes = attributesOf(target.path, entry, parentDevice);
  return kOk;
}

}  // namespace dos
