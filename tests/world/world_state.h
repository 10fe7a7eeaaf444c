// The inside of the in-memory DOS world: drives, entries, open handles,
// searches, the run's counters and logs. Shared by the world's own sources.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "world.h"

namespace world {

constexpr int kDriveCount = 26;
constexpr size_t kUnlimited = static_cast<size_t>(-1);
constexpr dos::DosError kInvalidHandle = 6;
constexpr dos::DosError kBadFormat = 11;

// One directory entry: a file, a directory or a volume label.
struct Entry {
  std::string name;                              // as it was given
  uint8_t attributes = 0;                        // DOS attribute byte
  std::string contents;                          // file contents
  int pieces = 1;                                // separate pieces the file is stored in
  Program program;                               // set for a program file
  dos::DosError startError = 0;                  // non-zero: the program fails to start so
  Entry* parent = nullptr;                       // the directory holding it; null for a root
  std::vector<std::shared_ptr<Entry>> children;  // in the order they were added

  bool isDirectory() const { return (attributes & dos::kAttrDirectory) != 0; }
  bool isLabel() const { return (attributes & dos::kAttrVolume) != 0; }
  bool isPlainFile() const { return !isDirectory() && !isLabel(); }
  bool isProgram() const { return static_cast<bool>(program) || startError != 0; }
};

struct Drive {
  bool present = false;                // the drive exists
  DriveState state = DriveState::Ready;
  size_t capacity = kUnlimited;        // bytes of file contents the drive holds
  std::shared_ptr<Entry> root;         // its root directory
  std::vector<std::string> currentDir; // names from the root down, as stored
};

// What an open handle refers to.
enum class Target { Console, Nul, Printer, File };

struct OpenFile {
  Target target = Target::Console;
  std::shared_ptr<Entry> entry;        // the file, for Target::File
  int drive = -1;                      // its drive, for Target::File
  size_t position = 0;                 // next byte read or written
  bool writable = false;               // opened for writing
};

// One directory search in progress.
struct Search {
  int drive = -1;
  std::shared_ptr<Entry> dir;          // the directory searched
  std::string pattern;                 // 11-character FCB form of the last element
  uint8_t mask = 0;                    // attribute mask
  size_t next = 0;                     // next candidate: 0 ".", 1 "..", then children + 2
  bool over = false;                   // a non-zero result ended it
  uintptr_t record = 0;                // where the caller keeps its DirSearch
};

// A path taken apart against the world's drives.
struct Located {
  dos::DosError error = 0;             // 15, 152, 3 or 0
  int drive = -1;
  std::shared_ptr<Entry> dir;          // the directory holding the last element
  std::string leaf;                    // the last element; "" when the path names a directory
  std::shared_ptr<Entry> entry;        // the entry named, null when missing
  Target device = Target::File;        // a device name: Console, Nul or Printer
};

// A planned fault or break.
struct CallRule {
  Op op;
  int nth;
  dos::DosError error;                 // 0 for a break
  bool persistent;
};

// What a counted call of VELDIN's own is to do.
struct CallVerdict {
  dos::DosError error = 0;             // a planned fault, 0 for none
  bool breaks = false;                 // a user break arrives during the call
};

struct World::State {
  World* owner = nullptr;                        // handed to the world's programs
  Drive drives[kDriveCount];
  int currentDrive = 2;                          // 0 = A
  std::vector<std::string> environment;          // "NAME=value" entries in order
  std::deque<uint8_t> keys;                      // key codes still to be pressed
  uint16_t walkDepthLimit = 10;
  bool walkReadsOnce = false;                    // the walk counts in its sub-directory search, as on the host
  bool unmatchedNameEndsRun = false;             // a file named without wildcards and found nowhere ends the run
  uint16_t nameLimit = 79;
  uint16_t tailLimit = 126;
  size_t handleLimit = 20;

  bool quietRun = false;                         // the run shows the answer alone; children's
                                                 // output goes to NUL
  std::string hostListName;                      // the host list asked for; empty for none
  bool hostListExists = false;                   // its file is there before the run
  std::vector<std::string> hostListCalls;        // the run's host-list calls, in order

  StdOutTarget stdOutTarget = StdOutTarget::Console;
  std::string stdOutFile;                        // the file, for StdOutTarget::File
  std::vector<std::shared_ptr<OpenFile>> handles;  // the process's handle table
  std::vector<Search> searches;                  // every search started; index = its id
  uint32_t uniqueCounter = 0;                    // drives the unique-name generator

  // Logs.
  std::string console;
  std::string standardError;                     // what VELDIN wrote through handle 2 (on the console too)
  std::vector<std::string> consoleWrites;
  std::string printer;
  std::vector<std::string> events;
  std::vector<Execution> executions;

  // Calls and faults.
  std::vector<CallRule> faults;
  std::vector<CallRule> breaks;
  int callCounts[static_cast<int>(Op::Any) + 1] = {};
  bool breakHandlerInstalled = false;
  bool vectorsSwapped = false;
  int vectorSwaps = 0;                           // swaps made in this run

  // Processes.
  std::string commandLine;
  uint16_t lastExitWord = 0;
  int childDepth = 0;                            // > 0 while a child program runs
  std::shared_ptr<OpenFile> childOut;            // standard output of the running child

  // Ending a run.
  std::jmp_buf jump;
  bool jumpArmed = false;
  int exitStatus = -1;
  bool brokenOff = false;

  // ---- paths --------------------------------------------------------------
  // Takes `path` apart. With `touch`, a drive that is not ready gives 152.
  Located locate(const std::string& path, bool touch) const;
  // The directory a path names (every element a directory): in dir and entry.
  Located locateDir(const std::string& path, bool touch) const;
  std::shared_ptr<Entry> currentDirEntry(int drive) const;
  std::string fullPathOf(int drive, const Entry& entry) const;
  std::string cut(const char* name) const;   // a name cut to nameLimit
  // 150 for a write-protected drive, 152 for one that is not ready.
  dos::DosError driveError(int drive, bool writing) const;

  // ---- shaping --------------------------------------------------------------
  void addDrive(int drive);
  // The entry at `path`, made with its parents as needed.
  std::shared_ptr<Entry> makeEntry(const std::string& path, uint8_t attributes);

  // ---- files ----------------------------------------------------------------
  size_t usedBytes(int drive) const;
  size_t freeBytes(int drive) const;
  std::shared_ptr<Entry> addChild(Entry& dir, const std::string& name, uint8_t attributes);
  // Creates or empties a file for writing (or for appending); the error of
  // DOS function 3Ch.
  dos::DosError createForWriting(const std::string& path, bool append,
                                 std::shared_ptr<OpenFile>* file);
  // Writes to an open file or device, logging screen output; bytes stored.
  size_t writeTo(OpenFile& file, const std::string& bytes);
  std::shared_ptr<OpenFile> deviceFile(Target target) const;
  // The name the next unique file in `dir` gets; with `take` it is used up.
  std::string uniqueName(const Entry& dir, bool take);

  // ---- handles --------------------------------------------------------------
  bool handleFree() const;
  dos::Handle addHandle(std::shared_ptr<OpenFile> file);
  OpenFile* handleFile(dos::Handle handle) const;

  // ---- runs -----------------------------------------------------------------
  // Clears what belongs to one run and opens the five standard handles.
  void beginRun(const std::string& commandLine);
  // Counts a call of VELDIN's own (calls made by the world's programs are
  // not counted) and tells which planned fault or break it meets.
  CallVerdict countCall(Op op);
  // countCall, with a break ending the run here; a fault gives its error.
  dos::DosError enterCall(Op op);
  // Starts a program file as a child: the exit word in *exitWord.
  dos::DosError startChild(const std::string& program, const std::string& tail,
                           uint16_t* exitWord, bool byVeldin);
  [[noreturn]] void endRun(int status);
};

// Copies `text` into a caller's buffer of `cap` bytes, cut to fit and
// NUL-terminated; returns the bytes copied.
size_t copyOut(const std::string& text, char* out, size_t cap);

// The drive a letter names, 0 for A or a, either case.
int driveIndex(char letter);

// The names of the directories from the root down to `entry`, itself included.
std::vector<std::string> namesFromRoot(const Entry& entry);

// The world that the platform calls act on: the World made last.
World::State& activeState();
void setActiveState(World::State* state);
// Forgets `state` when it is the active one (its World is going).
void releaseActiveState(World::State* state);

}  // namespace world
