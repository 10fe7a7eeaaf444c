// The program's own work files, held by descriptor for the whole run. In a
// directory that other users may write, a name can be made to stand for
// another file at any moment; the name of a held file stands, for this
// program and for the children it starts, for the file itself. A held
// file also bears a lock by which any other run knows it for a live run's
// work file.
// Assumes Linux: open file description locks (F_OFD_*), /proc/self/fd, and
// a single-threaded process (the child's part runs between fork and exec):
// dos::execute ends the pool of workers (aheadpool.h) before it forks.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace {

// The children learn of the held files from this variable: for each, its
// descriptor, the file's device and inode, its name's length and its name,
// as "FD:DEVICE:INODE:LENGTH:NAME". A program in between may have put
// another file at that descriptor; the device and inode tell.
constexpr const char* kHandedVariable = "VELDIN_HELD_FILES";

// The one byte a live run locks for reading in each of its work files,
// far beyond any length a work file reaches. Only a lock there says
// "a live run's work file"; a name of the generated shape must go with it.
constexpr off_t kRunMark = 0x7FFFFFFF00000000LL;

struct HeldFile {
  std::string name;   // the DOS-view name the program made the file under
  int fd;             // open on the file itself, closed on exec unless handed on
};

std::vector<HeldFile> held;

const HeldFile* heldNamed(const char* dosName) {
  const std::string name(dosName, strnlen(dosName, dos::nameLimit()));
  for (const HeldFile& file : held)
    if (file.name == name) return &file;
  return nullptr;
}

struct flock runMark(short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = kRunMark;
  mark.l_len = 1;
  return mark;
}

bool isRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// "DEVICE:INODE" of the open file `fd`; empty when it cannot be read.
std::string identityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ':' +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// "XXXXXXXX.EXT": the eight letters and digits that createUnique gives,
// a dot and an extension.
bool hasGeneratedShape(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot != 8 || name.size() < 10 || name.size() > 12) return false;
  for (size_t i = 0; i < dot; ++i)
    if (!std::isupper(static_cast<unsigned char>(name[i])) && !std::isdigit(static_cast<unsigned char>(name[i])))
      return false;
  return name.find('.', dot + 1) == std::string::npos;
}

}  // namespace

namespace detail {

int openHeld(const char* dosName, int flags) {
  const HeldFile* file = heldNamed(dosName);
  if (file == nullptr) return -2;
  // The descriptor's own entry in /proc is the file itself, whatever its
  // name stands for by now; opened anew, it gets an offset and flags of
  // its own.
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file->fd);
  return open(self, (flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL)) | O_CLOEXEC);
}

bool isOtherThanHeld(const char* dosName, int dir, const char* leaf) {
  const HeldFile* file = heldNamed(dosName);
  if (file == nullptr) return false;
  struct stat named;
  struct stat own;
  if (fstat(file->fd, &own) != 0 || fstatat(dir, leaf, &named, AT_SYMLINK_NOFOLLOW) != 0) return true;
  return named.st_dev != own.st_dev || named.st_ino != own.st_ino;
}

std::string heldFilesEntry() {
  std::string entry = std::string(kHandedVariable) + '=';
  for (const HeldFile& file : held)
    entry += std::to_string(file.fd) + ':' + identityOf(file.fd) + ':' + std::to_string(file.name.size()) + ':' +
             file.name;
  return entry;
}

void keepHeldFilesOpen() {
  for (const HeldFile& file : held) fcntl(file.fd, F_SETFD, 0);
}

// Only a descriptor still open on the file named is taken: the variable
// may come from anywhere.
void takeHandedFiles() {
  const char* value = getenv(kHandedVariable);
  if (value == nullptr) return;
  const std::string text = value;
  unsetenv(kHandedVariable);
  size_t pos = 0;
  while (pos < text.size()) {
    // FD:DEVICE:INODE:LENGTH: and the name.
    size_t fields[4];
    for (size_t& field : fields) {
      const size_t colon = text.find(':', pos);
      if (colon == std::string::npos) return;
      field = pos;
      pos = colon + 1;
    }
    const long fd = std::strtol(text.c_str() + fields[0], nullptr, 10);
    const size_t length = std::strtoul(text.c_str() + fields[3], nullptr, 10);
    if (length > text.size() - pos) return;
    const std::string identity = text.substr(fields[1], fields[3] - 1 - fields[1]);
    const std::string name = text.substr(pos, length);
    pos += length;
    if (fd < 3 || fd > 0xFFFF || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) continue;
    if (!isRegularFile(static_cast<int>(fd)) || identityOf(static_cast<int>(fd)) != identity) continue;
    held.push_back({name, static_cast<int>(fd)});
  }
}

}  // namespace detail

bool isLiveRunsWorkFile(int fd, const std::string& name) {
  if (!hasGeneratedShape(name)) return false;
  // Another user who may read a file of the user's may lock it too; a run's
  // work file is the user's alone (mode 600), which no one else can open.
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return false;
  // Only the mark itself counts: a lock over the whole file, which any
  // program may take on a file of the user's, covers that byte too.
  struct flock probe = runMark(F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_RDLCK && probe.l_start == kRunMark &&
         probe.l_len == 1;
}

}  // namespace host

namespace dos {

DosError holdFile(Handle handle, const char* name) {
  const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return host::fromErrno(errno);
  if (!host::isRegularFile(fd)) {
    close(fd);
    return kAccessDenied;
  }
  // Where the file system keeps no locks the file is held all the same;
  // other runs then take it for a file like any other.
  struct flock mark = host::runMark(F_RDLCK);
  fcntl(fd, F_OFD_SETLK, &mark);
  host::held.push_back({std::string(name, strnlen(name, nameLimit())), fd});
  // A file this process made goes at its end under the name it takes too.
  if (const int note = host::detail::ownFileOpenAs(fd); note >= 0) {
    host::detail::HostName target;
    if (host::detail::resolve(name, &target) == kOk)
      host::detail::addOwnFileName(note, target.parent.get(), target.leaf.c_str());
  }
  return kOk;
}

DosError checkHeldName(const char* name) {
  const host::HeldFile* file = host::heldNamed(name);
  if (file == nullptr) return kOk;
  host::detail::HostName target;
  if (const DosError error = host::detail::resolve(name, &target)) return error;
  struct stat named;
  struct stat own;
  if (fstatat(target.parent.get(), target.leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return host::detail::errorFor(errno, target.path);
  if (fstat(file->fd, &own) != 0) return host::fromErrno(errno);
  return named.st_dev == own.st_dev && named.st_ino == own.st_ino ? kOk : kAccessDenied;
}

}  // namespace dos
