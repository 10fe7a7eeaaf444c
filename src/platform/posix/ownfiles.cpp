// The files this process made for itself (its work files, the host list):
// removed when the process ends, however it ends short of SIGKILL, under
// each name that still leads to them. In a directory that others may
// write, another user's file may have taken such a name since; a name is
// removed only while its entry is the very file made, by device and inode.
// The end may come in a signal handler: the records are fixed arrays, and
// the removal uses only fstatat and unlinkat.
// Assumes a POSIX host: fstatat and unlinkat relative to directory
// descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/internal.h"

namespace host::detail {
namespace {

// A process makes two work files and one host list; room is left for more.
constexpr int kMostOwnFiles = 8;
// A work file is made under one name and takes its extension after.
constexpr int kMostNamesEach = 2;
constexpr size_t kLeafCapacity = 256;

struct OwnName {
  int directory;              // open on the directory that holds the entry
  char leaf[kLeafCapacity];   // the entry's name there
};

struct OwnFile {
  int fd;                                  // open on the file, so its inode is never another's
  dev_t device;                            // the file system it was made on
  ino_t inode;                             // its number there: with the device, the file itself
  OwnName names[kMostNamesEach];           // where it was made and where it went since
  volatile sig_atomic_t nameCount;         // names filled in; a handler reads no further
  volatile sig_atomic_t kept;              // set: the file stays at the end
};

OwnFile ownFiles[kMostOwnFiles];
volatile sig_atomic_t ownFileCount = 0;

void removeName(const OwnFile& file, const OwnName& name) {
  struct stat entry;
  if (fstatat(name.directory, name.leaf, &entry, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (entry.st_dev != file.device || entry.st_ino != file.inode) return;
  unlinkat(name.directory, name.leaf, 0);
}

}  // namespace

int noteOwnFile(int directory, const char* leaf, int fd) {
  const int note = ownFileCount;
  if (note >= kMostOwnFiles || std::strlen(leaf) >= kLeafCapacity) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  OwnFile& file = ownFiles[note];
  file.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.nameCount = 0;
  file.kept = 0;
  ownFileCount = note + 1;
  addOwnFileName(note, directory, leaf);
  return note;
}

void addOwnFileName(int note, int directory, const char* leaf) {
  if (note < 0 || note >= ownFileCount) return;
  OwnFile& file = ownFiles[note];
  const int count = file.nameCount;
  if (count >= kMostNamesEach || std::strlen(leaf) >= kLeafCapacity) return;
  OwnName& name = file.names[count];
  name.directory = fcntl(directory, F_DUPFD_CLOEXEC, 3);
  if (name.directory < 0) return;
  std::strcpy(name.leaf, leaf);
  file.nameCount = count + 1;
}

int ownFileOpenAs(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  for (int note = 0; note < ownFileCount; ++note)
    if (ownFiles[note].device == st.st_dev && ownFiles[note].inode == st.st_ino) return note;
  return -1;
}

void keepOwnFile(int note) {
  if (note >= 0 && note < ownFileCount) ownFiles[note].kept = 1;
}

void removeOwnFiles() {
  for (int note = 0; note < ownFileCount; ++note) {
    const OwnFile& file = ownFiles[note];
    if (file.kept) continue;
    for (int n = 0; n < file.nameCount; ++n) removeName(file, file.names[n]);
  }
}

}  // namespace host::detail
