// Directory search: the entries of one host directory as DOS presents them.
// A search reads its directory as it goes, through a buffer of fixed size,
// so a directory of any size costs the same; a walk's search of a small
// directory reads it in one go, or takes it read ahead.
// Assumes Linux: the directory read with getdents64 (d_type, and offsets
// that lseek takes back) and its entries' status read with statx relative
// to it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/countbysearch.h"
#include "platform/posix/dirstream.h"
#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/listing.h"
#include "platform/posix/walkahead.h"

namespace host {

bool matchesPattern(const std::string& pattern, const char* hostName) {
  if (detail::matchesEveryName(pattern)) return true;
  if (isExactNamePattern(pattern)) return matchesExactName(pattern, hostName);
  const std::string name = hostName;
  return detail::wildcardMatches(pattern, presentedName(name)) || detail::wildcardMatches(pattern, name);
}

}  // namespace host

namespace dos {
namespace {

using host::detail::Descriptor;

constexpr uint8_t kExcludingBits = kAttrHidden | kAttrSystem | kAttrDirectory;

// Searches that keep their directory open at once. Each level of a walk
// keeps one open while it walks deeper; beyond this many, the search used
// longest ago gives its descriptor and buffer up, and opens its directory
// again (by the same rule, from the drive's root) where it stood when it
// goes on. So neither descriptors nor memory grow with the depth of a tree.
constexpr size_t kOpenSearchLimit = 16;
// One batch of a directory's entries, as glibc's readdir reads them.
constexpr size_t kBatchBytes = 32 * 1024;

// The buffers of the open searches, one each.
char batchBuffers[kOpenSearchLimit][kBatchBytes];

// "." and ".." come first in a sub-directory, as on DOS; neither in a root.
enum class DotStep : uint8_t { kDot, kDotDot, kEntries };

// One search in progress.
struct SearchSlot {
  bool inUse = false;               // a search holds this slot
  uint32_t generation = 0;          // told apart from earlier users of the slot
  uint64_t lastUse = 0;             // when it last read, to tell which open search gives way
  host::detail::Route route;        // the directory, to open again after giving way
  std::string pattern;              // the last element of the search pattern
  uint8_t mask = 0;                 // attribute bits an entry may have
  bool directoriesOnly = false;     // only a directory's attributes are wanted (firstEntryForWalk)
  DotStep dots = DotStep::kEntries; // which of "." and ".." are still to come
  host::detail::SearchedDirectory directory;   // the directory's own status, to tell a mount point
  bool serving = false;             // the entries come from `served`, read in one go, not from `fd`
  host::detail::WalkListing served; // a walk's directory read in one go
  size_t servedAt = 0;              // the next entry's place in served.packed
  std::unique_ptr<host::detail::WalkPlace> walkPlace;   // a walk's search: where it stands among those read ahead
  Descriptor fd;                    // the directory, open while the search holds a buffer
  int buffer = -1;                  // index into batchBuffers, -1 while none is held
  host::DirectoryBatch batch{nullptr, 0};   // what the buffer holds
  uint64_t resumeAt = 0;            // the directory's position after the last entry taken
  bool identityKnown = false;       // the two fields below were read when the search gave way
  dev_t gaveUpDevice = 0;           // the file system of the directory given up
  ino_t gaveUpInode = 0;            // its inode, which the directory opened again must have
  uint64_t taken = 0;               // entries taken from the directory so far
};

// Every search slot of the process; a DirSearch's position names one.
std::vector<SearchSlot> slots;
uint64_t useClock = 0;              // counts reads, for lastUse

struct SlotRef {
  uint32_t index;                   // place in `slots`
  uint32_t generation;              // the slot's generation when handed out
};

void storeRef(DirSearch* search, SlotRef ref) {
  std::memset(search->position, 0, sizeof search->position);
  std::memcpy(search->position, &ref, sizeof ref);
}

SearchSlot* slotOf(const DirSearch* search) {
  SlotRef ref;
  std::memcpy(&ref, search->position, sizeof ref);
  if (ref.index >= slots.size()) return nullptr;
  SearchSlot& slot = slots[ref.index];
  return slot.inUse && slot.generation == ref.generation ? &slot : nullptr;
}

SlotRef takeSlot() {
  for (uint32_t i = 0; i < slots.size(); ++i)
    if (!slots[i].inUse) {
      slots[i].inUse = true;
      return {i, ++slots[i].generation};
    }
  slots.emplace_back();
  slots.back().inUse = true;
  slots.back().generation = 1;
  return {static_cast<uint32_t>(slots.size() - 1), 1};
}

// Bytes of the listings that walk searches in progress hold, read in one
// go; beyond kServedBytesLimit a search reads its directory as it goes, so
// a deep walk of big directories holds no more than that.
size_t servedBytesHeld = 0;
constexpr size_t kServedBytesLimit = 1024 * 1024;

// The slot gives up its descriptor and buffer; what it had read ahead is
// read again when it goes on. Which directory it was is kept, so that the
// search goes on only in that one.
void giveWay(SearchSlot& slot) {
  struct stat st;
  slot.identityKnown = slot.fd.valid() && fstat(slot.fd.get(), &st) == 0;
  if (slot.identityKnown) {
    slot.gaveUpDevice = st.st_dev;
    slot.gaveUpInode = st.st_ino;
  }
  slot.fd.reset();
  slot.buffer = -1;
  slot.batch = host::DirectoryBatch{nullptr, 0};
}

// Empties the slot for its next user, who must tell it from this one.
void release(SearchSlot& slot) {
  servedBytesHeld -= slot.served.packed.size();
  if (slot.walkPlace) host::detail::endWalkSearch(slot.walkPlace.get());
  const uint32_t generation = slot.generation;
  slot = SearchSlot{};
  slot.generation = generation;
}

// A free buffer, taken from the open search used longest ago when all are held.
int freeBuffer(const SearchSlot& asking) {
  bool held[kOpenSearchLimit] = {};
  SearchSlot* oldest = nullptr;
  for (SearchSlot& slot : slots) {
    if (!slot.inUse || slot.buffer < 0 || &slot == &asking) continue;
    held[slot.buffer] = true;
    if (oldest == nullptr || slot.lastUse < oldest->lastUse) oldest = &slot;
  }
  for (size_t i = 0; i < kOpenSearchLimit; ++i)
    if (!held[i]) return static_cast<int>(i);
  const int buffer = oldest->buffer;
  giveWay(*oldest);
  return buffer;
}

// Gives the slot its buffer, with `fd` open on its directory.
void holdBuffer(SearchSlot& slot, Descriptor fd) {
  slot.buffer = freeBuffer(slot);
  slot.fd = std::move(fd);
  slot.batch = host::DirectoryBatch{batchBuffers[slot.buffer], kBatchBytes};
}

// Opens the directory the search gave up, where its path still leads to
// that very directory: a position in another means nothing there. Returns
// the errno; ENOENT for a path that leads elsewhere by now.
int openSameDirectory(const SearchSlot& slot, Descriptor* fd) {
  int hostError = 0;
  if (host::detail::openElements(slot.route, slot.route.elements.size(), O_RDONLY, fd, &hostError) != kOk)
    return hostError != 0 ? hostError : ENOENT;
  struct stat st;
  if (slot.identityKnown &&
      (fstat(fd->get(), &st) != 0 || st.st_dev != slot.gaveUpDevice || st.st_ino != slot.gaveUpInode))
    return ENOENT;
  return 0;
}

// Another program that moves a directory away and back (a rename and its
// undoing) leaves it missing for a moment: the search waits this long, ms
// after ms, before it takes the directory for gone.
constexpr unsigned kReopenWaitsMs[] = {100, 200, 400, 800};

// Opens the directory again where the search stood: at the position after
// the last entry taken, or, where the file system cannot go back to a
// position, past as many entries as were taken. Returns the errno of a
// directory that cannot be opened again, or read up to where it stood.
int reopen(SearchSlot& slot) {
  Descriptor fd;
  int failed = openSameDirectory(slot, &fd);
  for (const unsigned waitMs : kReopenWaitsMs) {
    if (failed != ENOENT) break;
    usleep(waitMs * 1000);
    failed = openSameDirectory(slot, &fd);
  }
  if (failed != 0) return failed;
  holdBuffer(slot, std::move(fd));
  if (slot.taken == 0 || lseek(slot.fd.get(), static_cast<off_t>(slot.resumeAt), SEEK_SET) >= 0) return 0;
  host::ListedEntry skipped;
  for (uint64_t i = 0; i < slot.taken; ++i)
    if (!slot.batch.next(slot.fd.get(), &skipped)) return slot.batch.error();   // 0: it has fewer entries now
  return 0;
}

// The next entry of a listing read in one go whose name matches the
// pattern: 0, or the result that ended the listing.
DosError nextServed(SearchSlot& slot, std::string* shown, uint8_t* attributes) {
  const char* name = nullptr;
  while (host::detail::nextPacked(slot.served.packed, &slot.servedAt, &name, attributes))
    if (host::matchesPattern(slot.pattern, name)) {
      *shown = host::presentedName(name);
      return kOk;
    }
  return slot.served.end;
}

// The next entry of the directory whose name (presented or as it is)
// matches the pattern, with its attributes: 0, or 18 at the end, or the
// error of a directory that cannot be opened again, read on, or whose own
// status cannot be read; a failed read is never taken for the end. One gone
// since the listing is left out.
DosError nextMatching(SearchSlot& slot, std::string* shown, uint8_t* attributes) {
  if (slot.serving) return nextServed(slot, shown, attributes);
  if (slot.buffer < 0)
    if (const int failed = reopen(slot)) return host::fromErrno(failed, true);
  slot.lastUse = ++useClock;
  const int dir = slot.fd.get();
  host::ListedEntry entry;
  while (slot.batch.next(dir, &entry)) {
    ++slot.taken;
    slot.resumeAt = entry.nextOffset;
    if (host::isDotEntry(entry.name)) continue;
    if (!host::matchesPattern(slot.pattern, entry.name)) continue;
    DosError error = kOk;
    const host::detail::Verdict verdict =
        host::detail::judgeEntry(dir, entry, slot.directoriesOnly, slot.directory, attributes, &error);
    if (verdict == host::detail::Verdict::kFailed) return error;
    if (verdict == host::detail::Verdict::kGone) continue;
    *shown = host::presentedName(entry.name);
    return kOk;
  }
  return slot.batch.error() != 0 ? host::fromErrno(slot.batch.error()) : DosError{kNoMoreFiles};
}

// Moves the search to its next admitted entry and fills `out`; 18 at the end.
DosError advance(SearchSlot& slot, DirSearch* out) {
  std::string shown;
  uint8_t attributes = 0;
  for (;;) {
    if (slot.dots != DotStep::kEntries) {
      shown = slot.dots == DotStep::kDot ? "." : "..";
      slot.dots = slot.dots == DotStep::kDot ? DotStep::kDotDot : DotStep::kEntries;
      if (!host::matchesPattern(slot.pattern, shown.c_str())) continue;
      attributes = kAttrDirectory;
    } else if (const DosError result = nextMatching(slot, &shown, &attributes)) {
      return result;
    }
    if ((attributes & kExcludingBits & ~slot.mask) != 0) continue;
    out->attributes = attributes;
    host::detail::copyOut(shown, out->name, sizeof out->name);
    return kOk;
  }
}

// Ends the search after a non-zero result, so nothing stays held.
DosError settle(SearchSlot& slot, DosError result) {
  if (result != kOk) release(slot);
  return result;
}

// A search pattern's directory part (up to its last separator, or its
// drive) and its last element.
struct PatternParts {
  std::string directory;
  std::string leaf;
};

PatternParts partsOf(const char* pattern) {
  const std::string text(pattern, strnlen(pattern, nameLimit()));
  size_t split = text.find_last_of("\\/");
  if (split == std::string::npos && text.size() >= 2 && text[1] == ':') split = 1;
  if (split == std::string::npos) return {"", text};
  return {text.substr(0, split + 1), text.substr(split + 1)};
}

// The route to the directory that a search pattern's directory part
// names; 3 for a drive that is not there, as the search gives.
DosError routeOfSearched(const std::string& directory, host::detail::Route* route) {
  int hostError = 0;
  const DosError error = host::detail::routeOf(directory.c_str(), route, &hostError);
  return error == kInvalidDrive ? DosError{kPathNotFound} : error;
}

DosError openSearched(const host::detail::Route& route, Descriptor* fd) {
  int hostError = 0;
  return host::detail::openElements(route, route.elements.size(), O_RDONLY, fd, &hostError);
}

bool isRootRoute(const host::detail::Route& route) { return route.elements.empty() && !route.fromUnreadCurrent; }

// The buffer of a count, or of a listing read in one go, which reads its
// directory through.
char wholeReadBuffer[kBatchBytes];

// The slot serves the listing, where the listings held leave room for it.
bool serve(SearchSlot& slot, host::detail::WalkListing&& listing) {
  if (servedBytesHeld + listing.packed.size() > kServedBytesLimit) return false;
  servedBytesHeld += listing.packed.size();
  slot.served = std::move(listing);
  slot.serving = true;
  return true;
}

// A walk's search takes its directory's listing read ahead, or reads it in
// one go here (and its sub-directories are then read ahead); a directory
// too big for that, or any other search, opens its directory to read it as
// it goes.
DosError openOrServe(SearchSlot& slot) {
  host::detail::WalkListing listing;
  if (slot.directoriesOnly) {
    slot.walkPlace = std::make_unique<host::detail::WalkPlace>();
    if (host::detail::beginWalkSearch(slot.route, slot.walkPlace.get(), &listing) && serve(slot, std::move(listing)))
      return kOk;
  }
  Descriptor directory;
  if (const DosError error = openSearched(slot.route, &directory)) return error;
  if (slot.directoriesOnly && host::detail::readWalkListing(directory.get(), host::detail::kernelPathOf(slot.route), wholeReadBuffer, sizeof wholeReadBuffer, &listing)) {
    host::detail::askBelow(slot.walkPlace.get(), listing);
    if (serve(slot, std::move(listing))) return kOk;
  }
  // Read from its start again, through a descriptor of its own.
  if (slot.directoriesOnly)
    if (const DosError error = openSearched(slot.route, &directory)) return error;
  holdBuffer(slot, std::move(directory));
  return kOk;
}

DosError startSearch(const char* pattern, uint8_t mask, bool directoriesOnly, DirSearch* search) {
  PatternParts parts = partsOf(pattern);
  storeRef(search, {UINT32_MAX, 0});
  host::detail::Route route;
  if (const DosError error = routeOfSearched(parts.directory, &route)) return error;

  const SlotRef ref = takeSlot();
  SearchSlot& slot = slots[ref.index];
  slot.pattern = std::move(parts.leaf);
  slot.mask = mask;
  slot.directoriesOnly = directoriesOnly;
  slot.dots = isRootRoute(route) ? DotStep::kEntries : DotStep::kDot;
  slot.route = std::move(route);
  if (const DosError error = openOrServe(slot)) return settle(slot, error);
  storeRef(search, ref);
  DosError result = advance(slot, search);
  if (result == kNoMoreFiles) result = kFileNotFound;
  return settle(slot, result);
}

}  // namespace

DosError firstDirEntry(const char* pattern, uint8_t mask, DirSearch* search) {
  return startSearch(pattern, mask, false, search);
}

// An entry the listing calls anything but a directory gets the attributes
// its kind gives, without its status being read.
DosError firstEntryForWalk(const char* pattern, DirSearch* search) { return startSearch(pattern, 0x3F, true, search); }

DosError nextDirEntry(DirSearch* search) {
  SearchSlot* slot = slotOf(search);
  if (slot == nullptr) return kNoMoreFiles;
  return settle(*slot, advance(*slot, search));
}

// Where the mask excludes nothing, every matching entry counts whatever
// its attributes, so the directory's listing alone is read.
DosError countDirEntries(const char* pattern, uint8_t mask, Counter* count) {
  if ((mask & kExcludingBits) != kExcludingBits) return countBySearch(pattern, mask, count);
  *count = 0;
  const PatternParts parts = partsOf(pattern);
  host::detail::Route route;
  if (const DosError error = routeOfSearched(parts.directory, &route)) return error;
  Descriptor directory;
  if (const DosError error = openSearched(route, &directory)) return error;
  if (!isRootRoute(route))
    for (const char* dot : {".", ".."})
      if (host::matchesPattern(parts.leaf, dot)) ++*count;
  host::DirectoryBatch batch(wholeReadBuffer, sizeof wholeReadBuffer);
  host::ListedEntry entry;
  while (batch.next(directory.get(), &entry))
    if (!host::isDotEntry(entry.name) && host::matchesPattern(parts.leaf, entry.name))
      ++*count;
  return batch.error() != 0 ? host::fromErrno(batch.error()) : DosError{kOk};
}

}  // namespace dos
