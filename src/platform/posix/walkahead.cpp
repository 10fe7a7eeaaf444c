// The walk's directories read ahead of it on worker threads.
// Assumes a POSIX host with threads: the workers (host::startWorkers) block
// every signal, so a break is the walk's own thread's; they open each
// directory from its drive's root, as the walk does, read it through and
// close it, and write nothing.
//
// Every directory asked for has its place in the walk's order: the numbers
// of the sub-directories that lead to it, four bytes each, a text that
// sorts as the walk goes. A search that reads its directory asks for its
// sub-directories; a worker that reads one of them asks for its own, and
// the workers always read the first directory asked for. The walk comes to
// each directory through its parent's search, which holds what it asked
// for: it takes the listing when it is read and fresh, waits a moment when
// it is being read, and otherwise reads the directory itself, and so meets
// any error at its own turn. What the walk passes by is dropped. Reading
// ahead is bounded: so many listings held, none older than kFreshFor.
#include "platform/posix/walkahead.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/posix/dirstream.h"

namespace host::detail {

using Clock = std::chrono::steady_clock;

enum class NodeState : uint8_t {
  kWaiting,   // asked for, no worker has taken it yet
  kReading,   // a worker reads it
  kReady,     // read: its listing and its own sub-directories are there
  kFailed,    // it could not be read ahead: the walk reads it itself
  kDropped,   // the walk took it, or passed it by, or reads it itself
};

// One directory asked for ahead of the walk.
struct AheadNode {
  std::atomic<NodeState> state{NodeState::kWaiting};
  int drive = 0;                                   // its drive
  std::string path;                                // its host path below the drive's root
  std::string name;                                // its last element
  std::string place;                               // its place in the walk's order
  // Written by the worker that reads it, before it is ready:
  WalkListing listing;                             // what it lists
  std::vector<std::shared_ptr<AheadNode>> below;   // its sub-directories, asked for in turn
  Clock::time_point readAt;                        // when it was read
};

namespace {

constexpr unsigned kMostWorkers = 8;              // a few cores already read faster than the walk takes
constexpr size_t kMostReady = 256;                // listings read and not yet taken, at most
constexpr size_t kMostReadyBytes = 2 * 1024 * 1024;   // and their bytes
constexpr size_t kMostWaiting = 4096;             // directories asked for and not yet read, at most
constexpr auto kFreshFor = std::chrono::milliseconds(50);   // a listing read ahead is good this long
constexpr auto kRoomLookedFor = std::chrono::milliseconds(10);   // a worker held back looks again this often
constexpr size_t kBatchBytes = 32 * 1024;         // each worker's buffer for the directory it reads

// The workers and what they are asked for.
struct Pool {
  std::mutex lock;                                  // guards the fields up to `reading`
  std::condition_variable work;                     // something was asked for, or room was made
  std::condition_variable idle;                     // no worker reads any more
  std::map<std::string, std::shared_ptr<AheadNode>> waiting;   // by place: the walk's next first
  unsigned idleWorkers = 0;                         // workers waiting for something asked for
  std::atomic<unsigned> heldForRoom{0};             // workers waiting for room among the listings held
                                                    // (changed under the lock, read without it)
  unsigned reading = 0;                             // workers reading a directory now
  std::atomic<size_t> readyCount{0};                // listings read and not yet taken or dropped
  std::atomic<size_t> readyBytes{0};                // their bytes
  bool ending = false;                              // the workers are to return
  // The walk's thread alone:
  bool decided = false;                             // `wanted` has been worked out
  unsigned wanted = 0;                              // workers to start: 0 reads nothing ahead
  unsigned workers = 0;                             // running: started and not yet joined
  host::JoinableWorker threads[kMostWorkers];       // the first `workers` of them are theirs
  std::vector<WalkPlace*> walkSearches;             // the walk's searches in progress, innermost last
};

Pool& pool() {
  // Never destroyed: workers wait on it while the process ends.
  static Pool* shared = new Pool;
  return *shared;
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
    node->place = placeAfter(place, static_cast<uint32_t>(found.size()));
    found.push_back(std::move(node));
  }
  return found;
}

bool dropIfWaiting(AheadNode& node) {
  NodeState waiting = NodeState::kWaiting;
  return node.state.compare_exchange_strong(waiting, NodeState::kDropped);
}

// Asks for the directories; the farthest wishes give way beyond
// kMostWaiting. The lock is held.
void askFor(Pool& p, const std::vector<std::shared_ptr<AheadNode>>& nodes) {
  for (const auto& node : nodes) p.waiting.emplace(node->place, node);
  while (p.waiting.size() > kMostWaiting) {
    const auto farthest = std::prev(p.waiting.end());
    dropIfWaiting(*farthest->second);
    p.waiting.erase(farthest);
  }
  if (p.idleWorkers > 0 && !nodes.empty()) p.work.notify_all();
}

// Drops a directory the walk will not take from what was read ahead, and
// what was asked for below it. The walk's thread alone calls it.
void drop(Pool& p, std::shared_ptr<AheadNode> first) {
  std::vector<std::shared_ptr<AheadNode>> left{std::move(first)};
  while (!left.empty()) {
    const std::shared_ptr<AheadNode> node = std::move(left.back());
    left.pop_back();
    NodeState state = node->state.load(std::memory_order_acquire);
    // A worker that reads it keeps nothing of it once dropped.
    while ((state == NodeState::kWaiting || state == NodeState::kReading) &&
           !node->state.compare_exchange_weak(state, NodeState::kDropped, std::memory_order_acq_rel)) {
    }
    if (state != NodeState::kReady) continue;
    node->state.store(NodeState::kDropped, std::memory_order_relaxed);
    p.readyCount.fetch_sub(1);
    p.readyBytes.fetch_sub(node->listing.packed.size());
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
  return readWalkListing(directory.get(), buffer, kBatchBytes, out) && out->end == dos::kNoMoreFiles;
}

// Reads the node, and makes it ready unless the walk dropped it meanwhile;
// `toAsk` gets its sub-directories when it is ready, the walk being free
// to take the node's own list from then on.
void readNode(Pool& p, AheadNode& node, char* buffer, std::vector<std::shared_ptr<AheadNode>>* toAsk) {
  WalkListing listing;
  const bool read = readAhead(node, buffer, &listing);
  NodeState reading = NodeState::kReading;
  if (!read) {
    node.state.compare_exchange_strong(reading, NodeState::kFailed);
    return;
  }
  const size_t bytes = listing.packed.size();
  node.below = nodesBelow(node.drive, node.path, node.place, listing);
  *toAsk = node.below;
  node.listing = std::move(listing);
  node.readAt = Clock::now();
  // Counted before the walk can take it, so the count never runs below 0.
  p.readyCount.fetch_add(1);
  p.readyBytes.fetch_add(bytes);
  if (node.state.compare_exchange_strong(reading, NodeState::kReady, std::memory_order_acq_rel)) return;
  p.readyCount.fetch_sub(1);
  p.readyBytes.fetch_sub(bytes);
  node.listing = WalkListing{};
  node.below.clear();
  toAsk->clear();
}

bool roomForMore(const Pool& p) { return p.readyCount.load() < kMostReady && p.readyBytes.load() < kMostReadyBytes; }

void workerLoop() {
  Pool& p = pool();
  std::vector<char> buffer(kBatchBytes);
  std::unique_lock<std::mutex> guard(p.lock);
  for (;;) {
    if (p.ending) return;
    if (!roomForMore(p)) {
      ++p.heldForRoom;
      p.work.wait_for(guard, kRoomLookedFor);
      --p.heldForRoom;
      continue;
    }
    if (p.waiting.empty()) {
      ++p.idleWorkers;
      p.work.wait(guard);
      --p.idleWorkers;
      continue;
    }
    const std::shared_ptr<AheadNode> node = std::move(p.waiting.begin()->second);
    p.waiting.erase(p.waiting.begin());
    NodeState waiting = NodeState::kWaiting;
    if (!node->state.compare_exchange_strong(waiting, NodeState::kReading)) continue;
    ++p.reading;
    guard.unlock();
    std::vector<std::shared_ptr<AheadNode>> below;
    readNode(p, *node, buffer.data(), &below);
    guard.lock();
    if (--p.reading == 0) p.idle.notify_all();
    askFor(p, below);
  }
}

// Starts the workers when they are wanted and not running; false where
// none run. Where the host gives fewer than wanted, the walk does with
// those from then on, and with none it reads every directory itself.
bool workersReady(Pool& p) {
  if (!p.decided) {
    p.decided = true;
    p.wanted = host::workersForReadingAhead(kMostWorkers);
  }
  if (p.workers < p.wanted) {
    p.workers += host::startWorkers(p.wanted - p.workers, workerLoop, p.threads + p.workers);
    p.wanted = p.workers;
  }
  return p.workers > 0;
}

// The search in progress that the route's directory is a sub-directory of:
// the innermost, where it is that one's.
WalkPlace* parentSearch(Pool& p, int drive, const std::string& path) {
  if (p.walkSearches.empty()) return nullptr;
  WalkPlace* parent = p.walkSearches.back();
  const std::string& above = parent->path;
  const bool below = parent->drive == drive && path.size() > above.size() &&
                     path.compare(0, above.size(), above) == 0 && (above.empty() || path[above.size()] == '/') &&
                     path.find('/', above.empty() ? 0 : above.size() + 1) == std::string::npos;
  return below ? parent : nullptr;
}

// The node the parent asked for under that name; the ones before it, which
// the walk passed by, are dropped.
std::shared_ptr<AheadNode> askedFor(Pool& p, WalkPlace& parent, const std::string& name) {
  for (size_t i = parent.nextBelow; i < parent.below.size(); ++i) {
    if (parent.below[i]->name != name) continue;
    for (size_t passed = parent.nextBelow; passed < i; ++passed) drop(p, std::move(parent.below[passed]));
    parent.nextBelow = i + 1;
    return std::move(parent.below[i]);
  }
  return nullptr;
}

// Drops what the search asked for and the walk has not come to.
void dropNotComeTo(Pool& p, WalkPlace& place) {
  for (size_t i = place.nextBelow; i < place.below.size(); ++i) drop(p, std::move(place.below[i]));
}

// Takes the node's listing when it is read and fresh, waiting a moment
// while a worker reads it; false where the search is to read it itself.
bool take(Pool& p, std::shared_ptr<AheadNode> node, WalkPlace* place, WalkListing* out) {
  for (;;) {
    const NodeState state = node->state.load(std::memory_order_acquire);
    if (state == NodeState::kReading) {
      std::this_thread::yield();
      continue;
    }
    if (state == NodeState::kWaiting && !dropIfWaiting(*node)) continue;
    if (state != NodeState::kReady) return false;
    if (Clock::now() - node->readAt >= kFreshFor) {
      drop(p, std::move(node));
      return false;
    }
    node->state.store(NodeState::kDropped, std::memory_order_relaxed);
    p.readyCount.fetch_sub(1);
    p.readyBytes.fetch_sub(node->listing.packed.size());
    *out = std::move(node->listing);
    place->below = std::move(node->below);
    return true;
  }
}

// Workers held back go on once half the room is free, not at every
// listing taken.
void lookForRoom(Pool& p) {
  if (p.heldForRoom.load() == 0 || p.readyCount.load() > kMostReady / 2) return;
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.heldForRoom > 0) p.work.notify_all();
}

}  // namespace

bool beginWalkSearch(const Route& route, WalkPlace* place, WalkListing* out) {
  Pool& p = pool();
  if (route.fromUnreadCurrent || (p.decided && p.wanted == 0)) return false;
  place->onWalk = true;
  place->drive = route.drive;
  for (const std::string& element : route.elements) place->path = pathBelow(place->path, element.c_str());
  WalkPlace* parent = parentSearch(p, route.drive, place->path);
  p.walkSearches.push_back(place);
  if (parent == nullptr) {
    // A walk begins: what was asked for before has no place beside it.
    dropListingsAhead();
    place->place.clear();
    return false;
  }
  std::shared_ptr<AheadNode> node = askedFor(p, *parent, route.elements.back());
  if (node == nullptr) {
    place->place = placeAfter(placeAfter(parent->place, UINT32_MAX), parent->unlisted++);
    return false;
  }
  place->place = node->place;
  const bool taken = take(p, std::move(node), place, out);
  if (taken) lookForRoom(p);
  return taken;
}

void askBelow(WalkPlace* place, const WalkListing& listing) {
  Pool& p = pool();
  if (!place->onWalk || !workersReady(p)) return;
  dropNotComeTo(p, *place);
  place->nextBelow = 0;
  place->below = nodesBelow(place->drive, place->path, place->place, listing);
  std::lock_guard<std::mutex> guard(p.lock);
  askFor(p, place->below);
}

void endWalkSearch(WalkPlace* place) {
  Pool& p = pool();
  if (!place->onWalk) return;
  dropNotComeTo(p, *place);
  place->below.clear();
  for (size_t i = p.walkSearches.size(); i-- > 0;)
    if (p.walkSearches[i] == place) {
      p.walkSearches.erase(p.walkSearches.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

void dropListingsAhead() {
  Pool& p = pool();
  std::unique_lock<std::mutex> guard(p.lock);
  for (auto& [place, node] : p.waiting) dropIfWaiting(*node);
  p.waiting.clear();
  p.idle.wait(guard, [&] { return p.reading == 0; });
}

void endWalkWorkers() {
  Pool& p = pool();
  if (p.workers == 0) return;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.ending = true;
    p.work.notify_all();
  }
  host::joinWorkers(p.threads, p.workers);
  p.workers = 0;
  std::lock_guard<std::mutex> guard(p.lock);
  p.ending = false;
  for (auto& [place, node] : p.waiting) dropIfWaiting(*node);
  p.waiting.clear();
}

}  // namespace host::detail
