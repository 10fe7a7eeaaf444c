// The World's test-facing calls: shaping drives and entries, running
// VELDIN, looking at what a run left, and the calls its programs make.
#include "world.h"

#include "pattern.h"
#include "run/runsequence.h"
#include "world_state.h"

namespace world {
namespace {

// The names from the root down to the directory at `fullPath`, which is made
// when missing.
std::vector<std::string> dirNames(World::State& s, const std::string& fullPath, int* drive) {
  *drive = driveIndex(fullPath.at(0));
  // The first character of the path is the drive letter; at() throws on an empty path.
  s.addDrive(*drive);
  return namesFromRoot(*s.makeEntry(fullPath, dos::kAttrDirectory));
}

// The entry a path names, null when there is none (a device names none).
const Entry* entryAt(const World::State& s, const std::string& path) {
  // The pointer is borrowed: the Located goes away on return and the drive's tree keeps the entry
  // alive, so use it before anything reshapes the drives.
  Located at = s.locate(path, false);
  return at.error == 0 ? at.entry.get() : nullptr;
}

}  // namespace

// Drive index 2 is C. The newest World becomes the active one, and owner lets startChild hand this
// World to the programs it runs.
World::World() : state_(new State) {
  state_->owner = this;
  state_->addDrive(2);
  setActiveState(state_);
}

// Released before the delete, so that activeState cannot hand out a freed state.
World::~World() {
  releaseActiveState(state_);
  delete state_;
}

World::State& World::state() { return *state_; }

// ---- Shaping ---------------------------------------------------------------------

void World::addDrive(char letter) { state_->addDrive(driveIndex(letter)); }

void World::setDriveState(char letter, DriveState driveState) {
  addDrive(letter);
  state_->drives[driveIndex(letter)].state = driveState;
}

void World::setDriveCapacity(char letter, size_t bytes) {
  addDrive(letter);
  state_->drives[driveIndex(letter)].capacity = bytes;
}

// The directory is kept as names, not as a pointer to its entry: "D:\WORK" gives drive 3 and the
// single name WORK. The directory is created if missing.
void World::setCurrentDir(const std::string& fullPath) {
  int drive = 0;
  std::vector<std::string> names = dirNames(*state_, fullPath, &drive);
  state_->drives[drive].currentDir = names;
  state_->currentDrive = drive;
}

void World::setDriveDir(const std::string& fullPath) {
  int drive = 0;
  std::vector<std::string> names = dirNames(*state_, fullPath, &drive);
  state_->drives[drive].currentDir = names;
}

// The directory bit is added to whatever the caller passes, so attributes of 0 still make a
// directory.
void World::makeDir(const std::string& path, uint8_t attributes) {
  state_->makeEntry(path, static_cast<uint8_t>(attributes | dos::kAttrDirectory));
}

// pieces is just a number kept beside the file; the contents stay one string however many pieces
// are claimed.
void World::addFile(const std::string& path, const std::string& contents, uint8_t attributes,
                    int pieces) {
  std::shared_ptr<Entry> entry = state_->makeEntry(path, attributes);
  entry->contents = contents;
  entry->pieces = pieces;
}

// The label is an ordinary child of the root marked by its attribute, so list() on the root shows
// it while startChild and readFile report it as not found.
void World::addVolumeLabel(char drive, const std::string& label) {
  addDrive(drive);
  state_->addChild(*state_->drives[driveIndex(drive)].root, label, dos::kAttrVolume);
}

// The callable is what makes the file start, not the "MZ" bytes: startChild answers kBadFormat for
// a file that has the bytes but no program.
void World::addProgram(const std::string& path, Program program) {
  std::shared_ptr<Entry> entry = state_->makeEntry(path, dos::kAttrArchive);
  entry->contents = "MZ";
  entry->program = std::move(program);
}

// startChild looks at startError before it looks for a program, so this error is returned instead
// of kBadFormat. It must be nonzero to have that effect.
void World::addUnstartable(const std::string& path, dos::DosError error) {
  std::shared_ptr<Entry> entry = state_->makeEntry(path, dos::kAttrArchive);
  entry->contents = "MZ";
  entry->startError = error;
}

// Takes effect at the next beginRun, which opens the file; a name that cannot be created shows up
// there as a test failure.
void World::setStdOut(StdOutTarget target, const std::string& file) {
  state_->stdOutTarget = target;
  state_->stdOutFile = file;
}

// Removing the old entry first keeps one value per name, and a changed variable moves to the end
// of the list.
void World::setEnv(const std::string& name, const std::string& value) {
  unsetEnv(name);
  state_->environment.push_back(name + "=" + value);
}

// The "=" in the key keeps PATH from matching PATHEXT. The comparison is case-sensitive.
void World::unsetEnv(const std::string& name) {
  std::string key = name + "=";
  auto& env = state_->environment;
  for (auto it = env.begin(); it != env.end();)
    it = it->compare(0, key.size(), key) == 0 ? env.erase(it) : it + 1;
}

// Codes queue behind those still unread, including any left over from an earlier run.
void World::pressKeys(const std::vector<uint8_t>& codes) {
  state_->keys.insert(state_->keys.end(), codes.begin(), codes.end());
}

void World::setWalkDepthLimit(uint16_t levels) { state_->walkDepthLimit = levels; }
void World::setWalkReadsOnce(bool once) { state_->walkReadsOnce = once; }
void World::setUnmatchedNameEndsRun(bool ends) { state_->unmatchedNameEndsRun = ends; }

void World::setHandleLimit(size_t handles) { state_->handleLimit = handles; }

// Stays on for later runs of this World. Programs VELDIN starts then write to NUL, even when
// standard output is a file.
void World::askForQuietRun() { state_->quietRun = true; }

void World::askForHostList(const std::string& name, bool exists) {
  state_->hostListName = name;
  state_->hostListExists = exists;
}

// Rules pile up and outlive a run. When two match the same call, the one added earlier decides the
// error.
void World::failCall(Op op, int nth, dos::DosError error, bool persistent) {
  state_->faults.push_back(CallRule{op, nth, error, persistent});
}

// Not persistent, so it fires at most once in each run.
void World::breakOnCall(Op op, int nth) {
  state_->breaks.push_back(CallRule{op, nth, 0, false});
}

// ---- Running ------------------------------------------------------------------------

Outcome World::run(const std::string& commandLine) {
  return runFunction([] { runVeldin(); }, commandLine);
}

// Makes this World active again, as another may have been created since. The body leaves either by
// returning or through endRun's jump, and both ways go on to the lines after the setjmp.
Outcome World::runFunction(const std::function<void()>& body, const std::string& commandLine) {
  setActiveState(state_);
  state_->beginRun(commandLine);
  state_->jumpArmed = true;
  // The core holds nothing that needs unwinding, so terminate may jump here.
  if (setjmp(state_->jump) == 0) body();
  // The jump buffer is valid only while this frame lives; once disarmed, a late endRun aborts
  // instead of jumping.
  state_->jumpArmed = false;
  // Built after the jump point and filled from the state, so it does not rely on locals changed
  // between setjmp and longjmp, whose values would be indeterminate.
  Outcome outcome;
  outcome.exitStatus = state_->exitStatus;
  outcome.console = state_->console;
  outcome.brokenOff = state_->brokenOff;
  return outcome;
}

// ---- Looking -------------------------------------------------------------------------

bool World::exists(const std::string& path) const {
  return entryAt(*state_, path) != nullptr;
}

// A missing file and an empty one both give ""; exists() tells them apart.
std::string World::contents(const std::string& path) const {
  const Entry* entry = entryAt(*state_, path);
  return entry != nullptr ? entry->contents : "";
}

uint8_t World::attributes(const std::string& path) const {
  const Entry* entry = entryAt(*state_, path);
  return entry != nullptr ? entry->attributes : 0;
}

std::vector<std::string> World::list(const std::string& dir) const {
  std::vector<std::string> names;
  Located at = state_->locateDir(dir, false);
  if (at.error != 0 || at.dir == nullptr) return names;
  for (const auto& child : at.dir->children) names.push_back(child->name);
  return names;
}

std::string World::currentDir(char drive) const {
  int index = driveIndex(drive);
  return state_->fullPathOf(index, *state_->currentDirEntry(index));
}

char World::currentDrive() const { return static_cast<char>('A' + state_->currentDrive); }

std::string World::console() const { return state_->console; }
std::string World::standardError() const { return state_->standardError; }

std::vector<std::string> World::consoleWrites() const { return state_->consoleWrites; }

std::string World::printer() const { return state_->printer; }

std::vector<std::string> World::events() const { return state_->events; }

size_t World::keysLeft() const { return state_->keys.size(); }

std::vector<std::string> World::hostListCalls() const { return state_->hostListCalls; }

std::vector<Execution> World::executions() const { return state_->executions; }

bool World::breakHandlerInstalled() const { return state_->breakHandlerInstalled; }

// A null slot is a closed handle: with seven slots and slot 5 null, the answer is 1.
size_t World::openHandles() const {
  size_t open = 0;
  for (size_t i = 5; i < state_->handles.size(); ++i)
    if (state_->handles[i] != nullptr) ++open;
  return open;
}

bool World::vectorsSwapped() const { return state_->vectorsSwapped; }

std::string World::nextUniqueName(const std::string& dir) {
  Located at = state_->locateDir(dir, false);
  return at.error == 0 ? state_->uniqueName(*at.dir, false) : "";
}

// ---- Calls for the world's programs -------------------------------------------------

void World::childWrite(const std::string& bytes) {
  // Outside a running program or withStdOutTo there is no output set, and the bytes are dropped.
  if (state_->childOut != nullptr) state_->writeTo(*state_->childOut, bytes);
}

dos::DosError World::withStdOutTo(const std::string& file, bool append,
                                  const std::function<void()>& body) {
  std::shared_ptr<OpenFile> target;
  if (dos::DosError e = state_->createForWriting(file, append, &target)) return e;
  // Saving the old target lets calls nest. A program started from the body inherits the new one,
  // since startChild passes childOut on at any depth above 0.
  std::shared_ptr<OpenFile> saved = state_->childOut;
  state_->childOut = target;
  body();
  state_->childOut = saved;
  return dos::kOk;
}

int World::pieces(const std::string& path) const {
  const Entry* entry = entryAt(*state_, path);
  return entry != nullptr ? entry->pieces : 1;
}

std::string World::getEnv(const std::string& name) const {
  std::string key = name + "=";
  for (const std::string& entry : state_->environment)
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  return "";
}

// The contents are cleared first, so a failed read leaves an empty string. A missing drive is
// reported as a missing path, the same mapping startChild uses.
dos::DosError World::readFile(const std::string& path, std::string* contents) const {
  contents->clear();
  Located at = state_->locate(path, true);
  if (at.error == dos::kInvalidDrive) return dos::kPathNotFound;
  if (at.error != 0) return at.error;
  // Reading a device succeeds with no bytes.
  if (at.device != Target::File) return dos::kOk;
  if (at.leaf.empty()) return dos::kAccessDenied;
  if (at.entry == nullptr || at.entry->isLabel()) return dos::kFileNotFound;
  if (at.entry->isDirectory()) return dos::kAccessDenied;
  *contents = at.entry->contents;
  return dos::kOk;
}

// Goes straight to startChild without countCall, so rules planned for Execute do not touch it, and
// the record has byVeldin false.
dos::DosError World::childExecute(const std::string& program, const std::string& tail,
                                  uint16_t* exitWord) {
  return state_->startChild(program, tail, exitWord, false);
}

bool World::isFile(const std::string& path) const {
  const Entry* entry = entryAt(*state_, path);
  return entry != nullptr && entry->isPlainFile();
}

// Unlike readFile, passes a missing drive's error on unchanged. No match is not an error: the list
// is empty and the result kOk.
dos::DosError World::matchingFiles(const std::string& pattern,
                                   std::vector<std::string>* fullPaths) const {
  fullPaths->clear();
  std::string dir, leaf;
  splitPattern(pattern, &dir, &leaf);
  Located at = state_->locateDir(dir, true);
  if (at.error != 0) return at.error;
  // "*.EXE" becomes eight "?" followed by EXE. A.EXE is padded with blanks to the same width,
  // which "?" also matches, so it is found.
  std::string form = patternForm(leaf);
  for (const auto& child : at.dir->children)
    if (child->isPlainFile() && formMatches(form, entryForm(child->name)))
      fullPaths->push_back(state_->fullPathOf(at.drive, *child));
  return dos::kOk;
}

dos::DosError World::diskSpace(char drive, size_t* total, size_t* used) const {
  int index = driveIndex(drive);
  // The range is tested before the index is used on drives. On either error the two outputs are
  // left untouched.
  if (index < 0 || index >= kDriveCount || !state_->drives[index].present)
    return dos::kInvalidDrive;
  if (state_->drives[index].state == DriveState::NotReady) return dos::kDriveNotReady;
  *used = state_->usedBytes(index);
  // An unlimited drive reports 1457664 bytes, or the used bytes when they are more: 2000000 used
  // gives a total of 2000000, so used does not exceed total.
  size_t capacity = state_->drives[index].capacity;
  *total = capacity == kUnlimited ? std::max<size_t>(*used, 1457664) : capacity;
  return dos::kOk;
}

}  // namespace world
