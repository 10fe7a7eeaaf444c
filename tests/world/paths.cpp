// Paths of the in-memory DOS world: drive letters, current directories,
// "." and "..", device names, and the entries that a path names.
#include <cstring>

#include "pattern.h"
#include "world_state.h"

namespace world {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::shared_ptr<Entry> childNamed(const Entry& dir, const std::string& name) {
  for (const auto& child : dir.children)
    if (sameName(child->name, name)) return child;
  return nullptr;
}

// An entry knows its parent only by plain pointer, so the shared pointer is found among the
// children of the parent's parent. A root has no parent to search and gives null, which is why
// step returns its root argument instead.
std::shared_ptr<Entry> sharedOf(const Entry* entry) {
  if (entry == nullptr || entry->parent == nullptr) return nullptr;
  for (const auto& child : entry->parent->children)
    if (child.get() == entry) return child;
  return nullptr;
}

// The directory one element leads to from `dir`, null when there is none.
std::shared_ptr<Entry> step(const std::shared_ptr<Entry>& dir, const std::string& element,
                            const std::shared_ptr<Entry>& root) {
  if (element == ".") return dir;
  if (element == "..") {
    // There is nothing above a root: ".." there becomes a path not found in locate.
    if (dir->parent == nullptr) return nullptr;
    if (dir->parent->parent == nullptr) return root;
    return sharedOf(dir->parent);
  }
  std::shared_ptr<Entry> child = childNamed(*dir, element);
  if (child == nullptr || !child->isDirectory()) return nullptr;
  return child;
}

// Device names count in any directory, whatever extension follows them.
bool deviceNamed(const std::string& leaf, Target* device) {
  // "con.txt" is cut to "CON" and is a device; "CONFIG" is compared whole and is not.
  std::string base = upperName(leaf.substr(0, leaf.find('.')));
  if (base == "CON") *device = Target::Console;
  else if (base == "NUL") *device = Target::Nul;
  else if (base == "PRN") *device = Target::Printer;
  else return false;
  return true;
}

}  // namespace

// Both 'c' and 'C' give 2. The letter is not checked, so callers test it before or the range
// after.
int driveIndex(char letter) { return letter >= 'a' ? letter - 'a' : letter - 'A'; }

std::vector<std::string> namesFromRoot(const Entry& entry) {
  std::vector<std::string> names;
  for (const Entry* e = &entry; e->parent != nullptr; e = e->parent)
    names.insert(names.begin(), e->name);
  return names;
}

std::string World::State::cut(const char* name) const {
  if (name == nullptr) return "";
  // A name longer than the limit is cut without an error, and the shorter name is the one looked
  // up.
  return std::string(name, strnlen(name, nameLimit));
}

dos::DosError World::State::driveError(int drive, bool writing) const {
  if (drive < 0 || drive >= kDriveCount || !drives[drive].present) return dos::kPathNotFound;
  if (drives[drive].state == DriveState::NotReady) return dos::kDriveNotReady;
  if (writing && drives[drive].state == DriveState::WriteProtected) return dos::kWriteProtected;
  return dos::kOk;
}

std::shared_ptr<Entry> World::State::currentDirEntry(int drive) const {
  std::shared_ptr<Entry> dir = drives[drive].root;
  for (const std::string& name : drives[drive].currentDir) {
    std::shared_ptr<Entry> next = childNamed(*dir, name);
    // A current directory that has been removed or renamed counts as the root of its drive.
    if (next == nullptr || !next->isDirectory()) return drives[drive].root;
    dir = next;
  }
  return dir;
}

std::string World::State::fullPathOf(int drive, const Entry& entry) const {
  std::string path(1, static_cast<char>('A' + drive));
  path += ":";
  const std::vector<std::string> names = namesFromRoot(entry);
  // Only a root ends in a backslash: "C:\", but "C:\A\B".
  if (names.empty()) path += '\\';
  for (const std::string& name : names) path += '\\' + name;
  return path;
}

// On success dir is set. An empty leaf means the path names that directory and entry is the same
// one. Otherwise dir holds the leaf, and entry is null when no such name exists, which is no error
// here because callers may want to create it. A device sets device and leaves entry null.
Located World::State::locate(const std::string& path, bool touch) const {
  Located out;
  size_t pos = 0;
  out.drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) {
    out.drive = driveIndex(path[0]);
    pos = 2;
  }
  if (!drives[out.drive].present) {
    out.error = dos::kInvalidDrive;
    return out;
  }
  // Without touch, a path can be worked out on a drive that is not ready.
  if (touch && drives[out.drive].state == DriveState::NotReady) {
    out.error = dos::kDriveNotReady;
    return out;
  }

  std::string rest = path.substr(pos);
  bool absolute = !rest.empty() && isSeparator(rest[0]);
  // "\A\B" splits into "", "A" and "B", and the empty first element is dropped as the root. "A\"
  // splits into "A" and "", whose empty end marks a directory. An empty path loses its single
  // element and so names the current directory.
  std::vector<std::string> elements(1);
  for (char c : rest) {
    if (isSeparator(c)) elements.emplace_back();
    else elements.back() += c;
  }
  if (absolute) elements.erase(elements.begin());
  bool namesDirectory = !elements.empty() && elements.back().empty();
  if (namesDirectory) elements.pop_back();
  for (const std::string& element : elements)
    if (element.empty()) {
      // An element still empty here comes from a doubled separator, as in "A\\B".
      out.error = dos::kPathNotFound;
      return out;
    }

  const std::shared_ptr<Entry>& root = drives[out.drive].root;
  std::shared_ptr<Entry> dir = absolute ? root : currentDirEntry(out.drive);
  // The elements that must be directories: one for "A\B", where B is the leaf, but two for "A\B\".
  size_t walked = namesDirectory ? elements.size() : (elements.empty() ? 0 : elements.size() - 1);
  for (size_t i = 0; i < walked; ++i) {
    dir = step(dir, elements[i], root);
    if (dir == nullptr) {
      out.error = dos::kPathNotFound;
      return out;
    }
  }
  out.dir = dir;
  if (walked == elements.size()) {
    out.entry = dir;
    return out;
  }

  const std::string& leaf = elements.back();
  if (leaf == "." || leaf == "..") {
    std::shared_ptr<Entry> named = step(dir, leaf, root);
    if (named == nullptr) {
      out.error = dos::kPathNotFound;
      return out;
    }
    // The leaf stays empty, so "A\.." gives the same result as a path ending in a separator.
    out.dir = named;
    out.entry = named;
    return out;
  }
  out.leaf = leaf;
  // Tested before the children, so a device name wins over a file of that name, but only once the
  // directories before it have been found.
  if (deviceNamed(leaf, &out.device)) return out;
  out.entry = childNamed(*dir, leaf);
  return out;
}

Located World::State::locateDir(const std::string& path, bool touch) const {
  Located out = locate(path, touch);
  if (out.error != 0 || out.leaf.empty()) return out;
  if (out.device == Target::File && out.entry != nullptr && out.entry->isDirectory()) {
    out.dir = out.entry;
    // Cleared so that callers see the same form as for a path with a trailing separator.
    out.leaf.clear();
    return out;
  }
  out.error = dos::kPathNotFound;
  return out;
}

void World::State::addDrive(int drive) {
  Drive& d = drives[drive];
  // A drive already there keeps its tree and its current directory.
  if (d.present) return;
  d.present = true;
  d.root = std::make_shared<Entry>();
  d.root->attributes = dos::kAttrDirectory;
  d.currentDir.clear();
}

std::shared_ptr<Entry> World::State::makeEntry(const std::string& path, uint8_t attributes) {
  int drive = currentDrive;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) {
    drive = driveIndex(path[0]);
    pos = 2;
  }
  // Must come before currentDirEntry, which needs the drive's root to exist.
  addDrive(drive);
  std::string rest = path.substr(pos);
  std::shared_ptr<Entry> dir =
      !rest.empty() && isSeparator(rest[0]) ? drives[drive].root : currentDirEntry(drive);
  std::vector<std::string> elements(1);
  for (char c : rest) {
    if (isSeparator(c)) elements.emplace_back();
    else elements.back() += c;
  }
  std::vector<std::string> names;
  // Empty elements are passed over here, where locate refuses them; "." and ".." get no special
  // meaning and would become names.
  for (const std::string& e : elements)
    if (!e.empty()) names.push_back(e);
  // Missing directories are made on the way: "C:\A\B" adds A as a directory and B with the given
  // attributes. If both exist, A is left as it is and only B's attributes change. A path without
  // names returns the starting directory.
  for (size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    std::shared_ptr<Entry> child = childNamed(*dir, names[i]);
    if (child == nullptr)
      child = addChild(*dir, names[i], last ? attributes : uint8_t{dos::kAttrDirectory});
    else if (last)
      child->attributes = attributes;
    dir = child;
  }
  return dir;
}

}  // namespace world
