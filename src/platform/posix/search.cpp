// Directory search: the entries of one host directory as DOS presents them.
// Assumes a POSIX host: opendir and readdir, lstat, st_dev telling file
// systems apart.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace dos {
namespace {

using host::detail::HostName;

constexpr uint8_t kExcludingBits = kAttrHidden | kAttrSystem | kAttrDirectory;

// One search in progress. The directory is read whole when the search
// starts, so no descriptor stays open while the caller walks deeper.
struct SearchSlot {
  bool inUse = false;               // a search holds this slot
  uint32_t generation = 0;          // told apart from earlier users of the slot
  std::string dir;                  // host path of the directory searched
  dev_t device = 0;                 // its file system
  std::vector<std::string> names;   // its entries in search order, "." and ".." first
  size_t next = 0;                  // index of the next name to look at
  std::string pattern;              // the last element of the pattern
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

// The entries of `dir`; a sub-directory lists "." and ".." first, as on
// DOS, and a drive's root has neither.
DosError readEntries(const std::string& dir, bool isRoot, SearchSlot* slot) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return host::fromErrno(errno, true);
  struct stat st;
  slot->device = fstat(dirfd(stream), &st) == 0 ? st.st_dev : 0;
  if (!isRoot) slot->names = {".", ".."};
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (!isDotEntry(name)) slot->names.push_back(name);
  }
  closedir(stream);
  return kOk;
}

// Moves the search to its next admitted entry and fills `out`; 18 at the end.
DosError advance(SearchSlot& slot, DirSearch* out) {
  while (slot.next < slot.names.size()) {
    const std::string& name = slot.names[slot.next++];
    const std::string shown = host::presentedName(name);
    if (!host::detail::wildcardMatches(slot.pattern, shown)) continue;
    uint8_t attributes = kAttrDirectory;
    if (!isDotEntry(name)) {
      const std::string path = host::detail::joinPath(slot.dir, name);
      struct stat entry;
      if (lstat(path.c_str(), &entry) != 0) continue;   // gone since the search began
      attributes = host::detail::attributesOf(path, entry, slot.device);
    }
    if ((attributes & kExcludingBits & ~slot.mask) != 0) continue;
    out->attributes = attributes;
    host::detail::copyOut(shown, out->name, sizeof out->name);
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

  const SlotRef ref = takeSlot();
  SearchSlot& slot = slots[ref.index];
  slot.dir = dir.path;
  slot.pattern = leaf;
  slot.mask = mask;
  const DosError readError = readEntries(dir.path, dir.path == host::detail::driveRoot(dir.drive), &slot);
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
