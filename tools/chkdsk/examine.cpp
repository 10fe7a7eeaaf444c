// Examining the matching regular files of one directory: each one's extent
// map is counted into pieces, and a file of more than one piece is reported
// under its full DOS-view path. The listing is read once, in order; the
// entries of a long one are examined on the pool's workers as it is read,
// and reported in its order all the same.
#include "examine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "chunks.h"
#include "entry.h"
#include "output.h"
#include "platform/dos.h"
#include "platform/posix/aheadpool.h"
#include "platform/posix/dirstream.h"
#include "platform/posix/host.h"
#include "reportlines.h"

namespace chkdsk {

namespace {

std::string hostJoin(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Matching entries examined one by one on the checking thread before the
// rest of a listing is worth handing to the pool's workers: starting them,
// where no reading ahead has, costs about as much as examining a few
// thousand. Most directories hold fewer, and never meet the pool.
constexpr uint32_t kExaminedAlone = 2048;

// Where one directory's verdicts are reported.
struct Reported {
  const std::string& hostPath;   // the directory's host path
  Examination* result;           // its counts
};

void reportVerdict(const Reported& to, const char* name, const Verdict& found) {
  switch (found.outcome) {
    case Outcome::kFragmented:
      report(fragmentedLine(host::toDos(hostJoin(to.hostPath, name)), found.pieces));
      ++to.result->fragmented;
      break;
    case Outcome::kNotExamined:
      warn("cannot examine " + host::toDos(hostJoin(to.hostPath, name)) + ": " + refusalText(found));
      ++to.result->notExamined;
      break;
    case Outcome::kContiguous:
    case Outcome::kPassedOver:
      break;
  }
}

void takeVerdict(const void* context, const char* name, const Verdict& found) {
  reportVerdict(*static_cast<const Reported*>(context), name, found);
}

// The rest of a long listing, from its matching entry `first` on, examined
// in chunks on the pool's workers and reported in listing order.
void examineRestOnWorkers(host::DirectoryBatch& batch, int dir, const host::ListedEntry& first,
                          const std::string& pattern, const host::MountTest& mounts,
                          const VolumeTraits* volume, const Reported& to) {
  ChunkedListing chunks(dir, mounts, volume, {takeVerdict, &to});
  chunks.add(first.name, first.type);
  host::ListedEntry entry;
  while (!failed() && batch.next(dir, &entry)) {
    if (host::isDotEntry(entry.name) || !host::matchesPattern(pattern, entry.name)) continue;
    chunks.add(entry.name, entry.type);
  }
  chunks.finish();
}

// The listing's buffer, the same for every directory a thread checks: a
// directory of any size is read through it.
constexpr size_t kListingBytes = 32 * 1024;
thread_local char listingBuffer[kListingBytes];

std::string directoryRefusal(const host::OpenedDirectory& opened, dos::DosError error) {
  if (opened.hostError == ELOOP) return "a symbolic link on the way is not followed";
  if (opened.hostError != 0) return std::strerror(opened.hostError);
  return "DOS error " + std::to_string(error);
}

}  // namespace

Examination examineOpenDirectory(int dir, const std::string& hostPath, const std::string& shownDirectory,
                                 const std::string& pattern, const DirectoryStatus* known,
                                 const VolumeTraits* volume) {
  Examination result;
  host::EntryStatus directoryStatus;
  const int statusError = known != nullptr ? known->error : host::statusOf(dir, "", &directoryStatus);
  if (known != nullptr) directoryStatus = known->status;
  host::MountTest mounts;
  if (known != nullptr && !known->read) mounts.mounts = known->mounts;
  else mounts.directory = &directoryStatus;
  if (statusError != 0) {
    close(dir);
    warn("cannot examine the directory " + shownDirectory + ": " + std::strerror(statusError));
    report(directoryNotExaminedLine());
    return result;
  }
  host::DirectoryBatch batch(listingBuffer, sizeof listingBuffer);
  host::ListedEntry entry;
  const Reported to{hostPath, &result};
  uint32_t matched = 0;
  // A check that has failed reports nothing more: the rest is left unread.
  while (!failed() && batch.next(dir, &entry)) {
    if (host::isDotEntry(entry.name) || !host::matchesPattern(pattern, entry.name)) continue;
    if (++matched > kExaminedAlone && host::ahead::mayRun()) {
      examineRestOnWorkers(batch, dir, entry, pattern, mounts, volume, to);
      break;
    }
    host::writeGatheredAppendsBeforeExaminingFile(entry.inode);
    reportVerdict(to, entry.name, examineEntry(dir, entry.name, entry.type, mounts, volume));
  }
  const int readError = batch.error();
  close(dir);
  if (readError != 0) {
    warn("cannot read the directory " + shownDirectory + ": " + std::strerror(readError));
    report(directoryNotExaminedLine());
    return result;
  }
  result.directoryRead = true;
  if (result.notExamined > 0) report(notExaminedLine(result.notExamined));
  else if (result.fragmented == 0) report(allContiguousLine());
  return result;
}

std::string shownDirectoryOf(const std::string& directory) { return directory.empty() ? "." : directory; }

Examination examineFiles(const std::string& directory, const std::string& pattern) {
  host::OpenedDirectory opened;
  const dos::DosError error = host::openDirectory(directory.c_str(), &opened);
  if (error != dos::kOk) {
    if (opened.fd >= 0) close(opened.fd);
    warn("cannot examine the directory " + shownDirectoryOf(directory) + ": " + directoryRefusal(opened, error));
    report(directoryNotExaminedLine());
    return Examination{};
  }
  const DirectoryStatus known{opened.statusError, opened.status, opened.statusRead, opened.mounts};
  return examineOpenDirectory(opened.fd, opened.path, shownDirectoryOf(directory), pattern, &known);
}

}  // namespace chkdsk
