// What a directory search makes of the entries its directory lists.
// Assumes Linux: entries listed by getdents64 with d_type, their status
// read with statx relative to the open directory; any thread may judge
// entries.
#include "platform/posix/listing.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/internal.h"
#include "platform/posix/mounttable.h"

namespace host::detail {
namespace {

// Whether the mount that this thread's searches last read from is
// writable. A search asks once per mount and run: the answer only sets the
// read-only bit of the entries found, which the walk, the one that
// searches, never reads, so a remount while it runs changes nothing that
// it does.
struct MountWritable {
  bool known = false;               // the fields below have been read
  dev_t device = 0;                 // the file system
  uint64_t mount = 0;               // its mount
  bool writable = true;             // the mount lets the user write
};

thread_local MountWritable lastMount;

bool mountWritable(const EntryStatus& directory, int dir) {
  if (!lastMount.known || lastMount.device != directory.device || lastMount.mount != directory.mount)
    lastMount = {true, directory.device, directory.mount, volumeWritable(dir)};
  return lastMount.writable;
}

// A sub-directory of the searched directory's mount, as the walk sees it:
// it reads no attribute but the directory's (and hidden and system, which
// only a mount point gets here), so none of the status is read.
Verdict plainDirectory(uint8_t* attributes) {
  *attributes = dos::kAttrDirectory;
  return Verdict::kFound;
}

}  // namespace

Verdict judgeEntry(int dir, const ListedEntry& entry, bool directoriesOnly, SearchedDirectory& searched,
                   uint8_t* attributes, dos::DosError* error) {
  if (directoriesOnly && entry.type != DT_DIR && entry.type != DT_UNKNOWN) {
    *attributes = attributesOfKind(entry.type);
    return Verdict::kFound;
  }
  if (!searched.known) {
    if (const int failed = statusOf(dir, "", &searched.status)) {
      *error = fromErrno(failed, true);
      return Verdict::kFailed;
    }
    searched.known = true;
  }
  EntryStatus status;
  const int failed = statusOf(dir, entry.name, &status);
  if (failed == ENOENT) return Verdict::kGone;
  *attributes = failed != 0 ? attributesOfUnreadable(entry.type)
                            : attributesOf(dir, entry.name, status, searched.status, mountWritable(searched.status, dir));
  return Verdict::kFound;
}

// The names come first, their status after: a listing too long to hold in
// one go is given up before any entry's status is read, as the search that
// then reads the directory as it goes reads each again.
bool readWalkListing(int dir, const std::string& hostPath, char* buffer, size_t bufferBytes, WalkListing* out) {
  out->packed.clear();
  out->end = dos::kNoMoreFiles;
  std::string listed;   // per entry: its d_type, its host name, a NUL
  DirectoryBatch batch(buffer, bufferBytes);
  ListedEntry entry;
  while (batch.next(dir, &entry)) {
    if (host::isDotEntry(entry.name)) continue;
    const size_t length = std::strlen(entry.name);
    if (listed.size() + length + 2 > kLongestWalkListing) return false;
    listed += static_cast<char>(entry.type);
    listed.append(entry.name, length + 1);
  }
  SearchedDirectory searched;
  const MountsAt mounts = mountsAt(hostPath);
  for (size_t at = 0; at < listed.size();) {
    entry.type = static_cast<unsigned char>(listed[at]);
    entry.name = listed.c_str() + at + 1;
    const size_t length = std::strlen(entry.name);
    at += length + 2;
    uint8_t attributes = 0;
    const Verdict verdict = entry.type == DT_DIR && mounts.tellsNoMountPoint(entry.name)
                                ? plainDirectory(&attributes)
                                : judgeEntry(dir, entry, true, searched, &attributes, &out->end);
    if (verdict == Verdict::kFailed) return true;
    if (verdict == Verdict::kGone) continue;
    out->packed += static_cast<char>(attributes);
    out->packed.append(entry.name, length + 1);
  }
  if (batch.error() != 0) out->end = fromErrno(batch.error());
  return true;
}

bool nextPacked(const std::string& packed, size_t* at, const char** name, uint8_t* attributes) {
  if (*at >= packed.size()) return false;
  *attributes = static_cast<uint8_t>(packed[*at]);
  *name = packed.c_str() + *at + 1;
  *at += 2 + std::strlen(*name);
  return true;
}

}  // namespace host::detail
