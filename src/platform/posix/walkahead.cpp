// The walk's directories read ahead of it on the pool's workers
// (aheadpool.h).
// Assumes a POSIX host with threads: the workers open each directory from
// its drive's root, as the walk does, read it through and close it, and
// write nothing.
//
// Every directory asked for has its place in the walk's order: the numbers
// of the sub-directories that lead to it, four bytes each, a text that
// sorts as the walk goes, and the order its job runs in. A search that
// reads its directory asks for its sub-directories; a worker that reads one
// of them asks for its own. The walk comes to each directory through its
// parent's search, which holds what it asked for: it takes the listing when
// it is read and fresh, waits while it is being read, and otherwise reads
// the directory itself, and so meets any error at its own turn. What the
// walk passes by is dropped. No listing older than the pool's bound
// (kFreshFor) is taken.
#include "platform/posix/walkahead.h"

#include <fcntl.h>

#include <chrono>

#include "platform/posix/aheadpool.h"
#include "platform/posix/dirstream.h"

namespace host::detail {

using Clock = std::chrono::steady_clock;

// One directory asked for ahead of the walk; `order` is its place.
struct AheadNode : host::AheadJob {
  int drive = 0;                                   // its drive
  std::string path;                                // its host path below the drive's root
  std::string name;                                // its last element
  // Written by the worker that reads it, before it is done:
  WalkListing listing;                             // what it lists
  std::vector<std::shared_ptr<AheadNode>> below;   // its sub-directories, asked for in turn
  Clock::time_point readAt;                        // when it was read

  bool run(std::vector<std::shared_ptr<host::AheadJob>>* next) override;
};

namespace {

constexpr size_t kBatchBytes = 32 * 1024;         // each worker's buffer for the directory it reads

// The walk's searches in progress, innermost last; the walk's thread alone
// uses it.
std::vector<WalkPlace*>& walkSearches() {
  static std::vector<WalkPlace*>* searches = new std::vector<WalkPlace*>;
  return *searches;
}

bool isWalkable(uint8_t attributes) {
  return (attributes & dos::kAttrDirectory) != 0 && (attributes & (dos::kAttrHidden | dos::kAttrSystem)) == 0;
}

std::string placeAfter(const std::string& parent, uint32_t number) {
  std::string place = parent;
  for (int shift = 24; shift >= 0; shift -= 8) place += static_cast<char>((number >> shift) & 0xFF);
  return place;
}

std::string pathBelow(const std::string& parent, const char* name) {
  return parent.empty() ? std::string(name) : parent + '/' + name;
}

// The listing's sub-directories as directories to read ahead, placed after
// their parent's place in the order the walk comes to them.
std::vector<std::shared_ptr<AheadNode>> nodesBelow(int drive, const std::string& path, const std::string& place,
                                                   const WalkListing& listing) {
  std::vector<std::shared_ptr<AheadNode>> found;
  size_t at = 0;
  const char* name = nullptr;
  uint8_t attributes = 0;
  while (nextPacked(listing.packed, &at, &name, &attributes)) {
    if (!isWalkable(attributes)) continue;
    auto node = std::make_shared<AheadNode>();
    node->drive = drive;
    node->path = pathBelow(path, name);
    node->name = name;
    node->order = placeAfter(place, static_cast<uint32_t>(found.size()));
    found.push_back(std::move(node));
  }
  return found;
}

std::vector<std::shared_ptr<host::AheadJob>> asJobs(const std::vector<std::shared_ptr<AheadNode>>& nodes) {
  return std::vector<std::shared_ptr<host::AheadJob>>(nodes.begin(), nodes.end());
}

// Drops a directory the walk will not take from what was read ahead, and
// what was asked for below it.
void drop(std::shared_ptr<AheadNode> first) {
  std::vector<std::shared_ptr<AheadNode>> left{std::move(first)};
  while (!left.empty()) {
    const std::shared_ptr<AheadNode> node = std::move(left.back());
    left.pop_back();
    if (!host::ahead::drop(*node)) continue;
    node->listing = WalkListing{};
    for (auto& below : node->below) left.push_back(std::move(below));
    node->below.clear();
  }
}

// Reads the directory as the walk would; false where it cannot be read in
// one go or its reading met an error, which the walk is to meet itself.
bool readAhead(const AheadNode& node, char* buffer, WalkListing* out) {
  Route route;
  route.drive = node.drive;
  for (size_t from = 0; from <= node.path.size();) {
    const size_t end = std::min(node.path.find('/', from), node.path.size());
    route.elements.push_back(node.path.substr(from, end - from));
    from = end + 1;
  }
  Descriptor directory;
  int hostError = 0;
  if (openElements(route, route.elements.size(), O_RDONLY, &directory, &hostError) != dos::kOk) return false;
  return readWalkListing(directory.get(), kernelPathOf(route), buffer, kBatchBytes, out) &&
         out->end == dos::kNoMoreFiles;
}

// The search in progress that the route's directory is a sub-directory of:
// the innermost, where it is that one's.
WalkPlace* parentSearch(int drive, const std::string& path) {
  if (walkSearches().empty()) return nullptr;
  WalkPlace* parent = walkSearches().back();
  const std::string& above = parent->path;
  const bool below = parent->drive == drive && path.size() > above.size() &&
                     path.compare(0, above.size(), above) == 0 && (above.empty() || path[above.size()] == '/') &&
                     path.find('/', above.empty() ? 0 : above.size() + 1) == std::string::npos;
  return below ? parent : nullptr;
}

// The node the parent asked for under that name; the ones before it, which
// the walk passed by, are dropped.
std::shared_ptr<AheadNode> askedFor(WalkPlace& parent, const std::string& name) {
  for (size_t i = parent.nextBelow; i < parent.below.size(); ++i) {
    if (parent.below[i]->name != name) continue;
    for (size_t passed = parent.nextBelow; passed < i; ++passed) drop(std::move(parent.below[passed]));
    parent.nextBelow = i + 1;
    return std::move(parent.below[i]);
  }
  return nullptr;
}

// Drops what the search asked for and the walk has not come to.
void dropNotComeTo(WalkPlace& place) {
  for (size_t i = place.nextBelow; i < place.below.size(); ++i) drop(std::move(place.below[i]));
}

// Takes the node's listing when it is read and fresh, waiting while a
// worker reads it; false where the search is to read it itself.
bool take(std::shared_ptr<AheadNode> node, WalkPlace* place, WalkListing* out) {
  if (!host::ahead::take(*node)) return false;
  if (Clock::now() - node->readAt >= host::ahead::kFreshFor) {
    for (auto& below : node->below) drop(std::move(below));
    return false;
  }
  *out = std::move(node->listing);
  place->below = std::move(node->below);
  return true;
}

}  // namespace

bool AheadNode::run(std::vector<std::shared_ptr<host::AheadJob>>* next) {
  thread_local std::vector<char> buffer(kBatchBytes);
  WalkListing read;
  if (!readAhead(*this, buffer.data(), &read)) return false;
  below = nodesBelow(drive, path, order, read);
  *next = asJobs(below);
  heldBytes = read.packed.size();
  listing = std::move(read);
  readAt = Clock::now();
  return true;
}

bool beginWalkSearch(const Route& route, WalkPlace* place, WalkListing* out) {
  if (route.fromUnreadCurrent || !host::ahead::mayRun()) return false;
  place->onWalk = true;
  place->drive = route.drive;
  for (const std::string& element : route.elements) place->path = pathBelow(place->path, element.c_str());
  WalkPlace* parent = parentSearch(route.drive, place->path);
  walkSearches().push_back(place);
  if (parent == nullptr) {
    // A walk begins: what was asked for before has no place beside it.
    host::ahead::drain();
    place->place.clear();
    return false;
  }
  std::shared_ptr<AheadNode> node = askedFor(*parent, route.elements.back());
  if (node == nullptr) {
    place->place = placeAfter(placeAfter(parent->place, UINT32_MAX), parent->unlisted++);
    return false;
  }
  place->place = node->order;
  return take(std::move(node), place, out);
}

void askBelow(WalkPlace* place, const WalkListing& listing) {
  if (!place->onWalk || !host::ahead::mayRun()) return;
  dropNotComeTo(*place);
  place->nextBelow = 0;
  place->below = nodesBelow(place->drive, place->path, place->place, listing);
  if (!host::ahead::queue(asJobs(place->below))) place->below.clear();
}

void endWalkSearch(WalkPlace* place) {
  if (!place->onWalk) return;
  dropNotComeTo(*place);
  place->below.clear();
  std::vector<WalkPlace*>& searches = walkSearches();
  for (size_t i = searches.size(); i-- > 0;)
    if (searches[i] == place) {
      searches.erase(searches.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

}  // namespace host::detail
