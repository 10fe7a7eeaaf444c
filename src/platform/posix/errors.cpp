// Host errors as DOS error codes.
// Assumes a POSIX host with Linux's errno values (ENOMEDIUM, EDQUOT).
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace {

struct ErrorMapping {
  int hostError;
  dos::DosError dosError;
};

// DOS codes beyond dos.h's named ones: 6 invalid handle, 8 not enough
// memory, 11 invalid format, 31 general failure (not a critical error).
constexpr dos::DosError kInvalidHandle = 6;
constexpr dos::DosError kNotEnoughMemory = 8;
constexpr dos::DosError kBadFormat = 11;
constexpr dos::DosError kFailure = 31;

constexpr ErrorMapping kMappings[] = {
    {ENOENT, dos::kFileNotFound},
    {ENOTDIR, dos::kPathNotFound},
    {ENAMETOOLONG, dos::kPathNotFound},
    {ELOOP, dos::kPathNotFound},
    {EMFILE, dos::kTooManyOpenFiles},
    {ENFILE, dos::kTooManyOpenFiles},
    {EACCES, dos::kAccessDenied},
    {EPERM, dos::kAccessDenied},
    {EISDIR, dos::kAccessDenied},
    {ENOTEMPTY, dos::kAccessDenied},
    {EBUSY, dos::kAccessDenied},
    {ETXTBSY, dos::kAccessDenied},
    {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory},
    {EAGAIN, kNotEnoughMemory},
    {ENOEXEC, kBadFormat},
    {EXDEV, dos::kNotSameDevice},
    {EEXIST, dos::kFileExists},
    {ENOSPC, dos::kDiskFull},
    {EDQUOT, dos::kDiskFull},
    {EFBIG, dos::kDiskFull},
    {EROFS, dos::kWriteProtected},
    {ENXIO, dos::kDriveNotReady},
    {ENODEV, dos::kDriveNotReady},
    {ENOMEDIUM, dos::kDriveNotReady},
    {EIO, dos::kGeneralFailure},
};

}  // namespace

dos::DosError fromErrno(int error, bool directoryChange) {
  if (error == ENOENT && directoryChange) return dos::kPathNotFound;
  for (const ErrorMapping& mapping : kMappings)
    if (mapping.hostError == error) return mapping.dosError;
  return kFailure;
}

namespace detail {

dos::DosError errorFor(int error, const std::string& hostPath) {
  if (error != ENOENT) return fromErrno(error);
  struct stat st;
  const bool dirExists = stat(parentOf(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return dirExists ? dos::kFileNotFound : dos::kPathNotFound;
}

}  // namespace detail
}  // namespace host
