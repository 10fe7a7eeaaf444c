// Directory search: the entries of one host directory as DOS presents them.
// Assumes Linux: the directory opened through its descriptor (fdopendir),
// its entries read with fstatat relative to it, d_type in readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {

bool matchesPattern(const std::string& pattern, const std::string& presentedName) {
  return detail::wildcardMatches(pattern, presentedName);
}

}  // namespace host

namespace dos {
namespace {

using host::detail::HostName;

constexpr uint8_t kExcludingBits = kAttrHidden | kAttrSystem | kAttrDirectory;

// An entry that matched the pattern, as the search hands it out.
struct FoundEntry {
  std::string shown;                // the name as presented
  uint8_t attributes;               // its DOS attribute bits
};

// One search in progress. The directory is read whole when the search
// starts, so no descriptor stays open while the caller walks deeper.
struct SearchSlot {
  bool inUse = false;               // a search holds this slot
  uint32_t generation = 0;          // told apart from earlier users of the slot
  std::vector<FoundEntry> found;    // matching entries in search order, "." and ".." first
  size_t next = 0;                  // index of the next entry to look at
  uint8_t mask = 0;                 // attribute bits an entry may have
};

// Every search slot of the process; a DirSearch's position names one.
std::vector<SearchSlot> slots;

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

// Empties the slot for its next user, who must tell it from this one.
void release(SearchSlot& slot) {
  const uint32_t generation = slot.generation;
  slot = SearchSlot{};
  slot.generation = generation;
}

bool isDotEntry(const std::string& name) { return name == "." || name == ".."; }

// The entries of the open directory `fd` whose presented names match
// `pattern`, with their attributes; a sub-directory lists "." and ".."
// first, as on DOS, and a drive's root has neither. An entry whose status
// cannot be read (a directory that may be listed but not searched) is still
// found, with the kind its listing gives, so that no one takes it for
// absent; one gone since the listing is left out.
DosError readEntries(host::detail::Descriptor fd, const std::string& pattern, bool isRoot, SearchSlot* slot) {
  host::EntryStatus directory;
  if (const int failed = host::statusOf(fd.get(), "", &directory)) return host::fromErrno(failed, true);
  DIR* stream = fdopendir(fd.get());
  if (stream == nullptr) return host::fromErrno(errno, true);
  const int dir = fd.release();
  if (!isRoot)
    for (const char* dot : {".", ".."})
      if (host::detail::wildcardMatches(pattern, dot)) slot->found.push_back({dot, kAttrDirectory});
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (isDotEntry(name)) continue;
    std::string shown = host::presentedName(name);
    if (!host::detail::wildcardMatches(pattern, shown)) continue;
    host::EntryStatus status;
    const int failed = host::statusOf(dir, name.c_str(), &status);
    if (failed == ENOENT) continue;
    const uint8_t attributes = failed == 0 ? host::detail::attributesOf(dir, name, status, directory)
                                           : host::detail::attributesOfUnreadable(name, entry->d_type);
    slot->found.push_back({std::move(shown), attributes});
  }
  closedir(stream);
  return kOk;
}

// Moves the search to its next admitted entry and fills `out`; 18 at the end.
DosError advance(SearchSlot& slot, DirSearch* out) {
  while (slot.next < slot.found.size()) {
    const FoundEntry& entry = slot.found[slot.next++];
    if ((entry.attributes & kExcludingBits & ~slot.mask) != 0) continue;
    out->attributes = entry.attributes;
    host::detail::copyOut(entry.shown, out->name, sizeof out->name);
    return kOk;
  }
  return kNoMoreFiles;
}

// Ends the search after a non-zero result, so nothing stays held.
DosError settle(SearchSlot& slot, DosError result) {
  if (result != kOk) release(slot);
  return result;
}

}  // namespace

DosError firstDirEntry(const char* pattern, uint8_t mask, DirSearch* search) {
  const std::string text(pattern, strnlen(pattern, nameLimit()));
  size_t split = text.find_last_of("\\/");
  if (split == std::string::npos && text.size() >= 2 && text[1] == ':') split = 1;
  const std::string dirPart = split == std::string::npos ? "" : text.substr(0, split + 1);
  const std::string leaf = split == std::string::npos ? text : text.substr(split + 1);

  storeRef(search, {UINT32_MAX, 0});
  HostName dir;
  const DosError error = host::detail::resolve(dirPart.c_str(), &dir);
  if (error == kInvalidDrive) return kPathNotFound;
  if (error != kOk) return error;

  host::detail::Descriptor directory;
  const DosError openError = host::detail::openAsDirectory(dir, O_RDONLY, &directory);
  if (openError != kOk) return openError;

  const SlotRef ref = takeSlot();
  SearchSlot& slot = slots[ref.index];
  slot.mask = mask;
  const bool isRoot = dir.path == host::detail::driveRoot(dir.drive);
  const DosError readError = readEntries(std::move(directory), leaf, isRoot, &slot);
  if (readError != kOk) return settle(slot, readError);
  storeRef(search, ref);
  DosError result = advance(slot, search);
  if (result == kNoMoreFiles) result = kFileNotFound;
  return settle(slot, result);
}

DosError nextDirEntry(DirSearch* search) {
  SearchSlot* slot = slotOf(search);
  if (slot == nullptr) return kNoMoreFiles;
  return settle(*slot, advance(*slot, search));
}

}  // namespace dos
