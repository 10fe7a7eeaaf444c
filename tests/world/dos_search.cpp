// The in-memory world's directory search (DOS functions 4Eh and 4Fh).
// May assume: a World exists; a DirSearch's position holds the id of its
// search in the world's list of searches.
#include <cstring>

#include "platform/countbysearch.h"
#include "pattern.h"
#include "world_state.h"

namespace dos {
namespace {

using world::Entry;
using world::Search;

// An entry with one of these bits is found only if the mask has the same bit. Other bits, such as
// read-only, never exclude: a mask of 0 finds a read-only file but no hidden one.
constexpr uint8_t kExcludingBits = kAttrHidden | kAttrSystem | kAttrDirectory;

world::World::State& state() { return world::activeState(); }

void storeId(DirSearch* search, uint32_t id) {
  // The id fills only the first four bytes, so the rest are cleared to leave no old contents
  // behind.
  std::memset(search->position, 0, sizeof search->position);
  std::memcpy(search->position, &id, sizeof id);
}

uint32_t idOf(const DirSearch* search) {
  uint32_t id = 0;
  std::memcpy(&id, search->position, sizeof id);
  return id;
}

// The entry at `index` in search order: "." and ".." lead in a sub-directory.
bool candidate(const Search& search, size_t index, std::string* name, uint8_t* attributes) {
  const bool isRoot = search.dir->parent == nullptr;
  if (!isRoot) {
    if (index < 2) {
      *name = index == 0 ? "." : "..";
      *attributes = kAttrDirectory;
      return true;
    }
    // In a sub-directory index 2 is the first child; in a root, which has no dot entries, index 0
    // is.
    index -= 2;
  }
  if (index >= search.dir->children.size()) return false;
  const Entry& entry = *search.dir->children[index];
  *name = entry.name;
  *attributes = entry.attributes;
  return true;
}

bool admitted(const Search& search, const std::string& name, uint8_t attributes) {
  if (attributes & kAttrVolume) {
    // A label is found only in a root and only when the mask asks for it; its other attributes are
    // not looked at.
    if (search.dir->parent != nullptr || !(search.mask & kAttrVolume)) return false;
  } else if ((attributes & kExcludingBits & ~search.mask) != 0) {
    return false;
  }
  return world::formMatches(search.pattern, world::entryForm(name));
}

// Moves the search to its next admitted entry.
DosError advance(world::World::State& s, Search& search, DirSearch* out) {
  if (search.over) return kNoMoreFiles;
  if (DosError e = s.driveError(search.drive, false)) {
    // An error ends the search for good: later calls give kNoMoreFiles even if the drive is ready
    // again.
    search.over = true;
    return e;
  }
  std::string name;
  uint8_t attributes = 0;
  while (candidate(search, search.next, &name, &attributes)) {
    // Moved on before the test, so a refused entry is not seen twice and the next call starts
    // after the one returned.
    ++search.next;
    if (!admitted(search, name, attributes)) continue;
    out->attributes = attributes;
    std::memset(out->name, 0, sizeof out->name);
    std::strncpy(out->name, name.c_str(), sizeof out->name - 1);
    return kOk;
  }
  search.over = true;
  return kNoMoreFiles;
}

}  // namespace

DosError firstDirEntry(const char* pattern, uint8_t mask, DirSearch* search) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(world::Op::FindFirst)) return e;
  std::string dirPart, leaf;
  world::splitPattern(s.cut(pattern), &dirPart, &leaf);

  world::Located at = s.locateDir(dirPart, true);
  // The id is the index that the push_back below gives the new record, so the two must stay
  // together.
  storeId(search, static_cast<uint32_t>(s.searches.size()));
  Search started;
  // The record starts as finished: when the directory is not found, a later nextDirEntry gives
  // kNoMoreFiles and never reaches the unset directory.
  started.over = true;
  started.record = reinterpret_cast<uintptr_t>(search);
  s.searches.push_back(started);
  if (at.error == kInvalidDrive) return kPathNotFound;
  if (at.error != 0) return at.error;

  Search& found = s.searches.back();
  found.drive = at.drive;
  found.dir = at.dir;
  found.pattern = world::patternForm(leaf);
  found.mask = mask;
  found.over = false;
  DosError result = advance(s, found, search);
  // Nothing found at all is kFileNotFound on the first call; kNoMoreFiles is left to nextDirEntry.
  return result == kNoMoreFiles ? DosError{kFileNotFound} : result;
}

DosError nextDirEntry(DirSearch* search) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(world::Op::FindNext)) return e;
  uint32_t id = idOf(search);
  if (id >= s.searches.size()) return kNoMoreFiles;
  return advance(s, s.searches[id], search);
}

// The world, as DOS, finds every entry with its attributes from the directory itself.
DosError firstEntryForWalk(const char* pattern, DirSearch* search) { return firstDirEntry(pattern, 0x3F, search); }

DosError countDirEntries(const char* pattern, uint8_t mask, Counter* count) {
  return countBySearch(pattern, mask, count);
}

}  // namespace dos
