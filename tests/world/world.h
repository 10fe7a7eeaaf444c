// The in-memory DOS world: a backend of the platform interface for the
// tests. A test makes a World, shapes its drives, environment, keyboard and
// programs, runs VELDIN on a command line and then looks at the console
// bytes, the exit status, the tones and what is left on the drives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace world {

enum class DriveState { Ready, NotReady, WriteProtected };

// Where handle 1 goes.
enum class StdOutTarget { Console, File, Nul, Printer };

// Platform operations that can be made to fail (SQLite test VFS style).
enum class Op {
  GetCurrentDir, ChangeDir, GetAttributes, CreateUnique, OpenRead, CreateFile,
  Close, Read, Write, DeviceInfo, Rename, Erase, FindFirst, FindNext, Execute,
  TrueName, HostList, Any,
};

// What the run did, as the test sees it.
struct Outcome {
  int exitStatus = -1;        // the status given to terminate, low 8 bits
  std::string console;        // every byte that reached the screen
  bool brokenOff = false;     // a user break ended the run
};

// One start of a program, by VELDIN or by one of the world's programs.
struct Execution {
  std::string program;        // the name handed to execute
  std::string tail;           // the command tail, cut to the tail limit
  dos::DosError result = 0;   // 0 when it started
  uint16_t exitWord = 0;      // how it ended, when it started
  bool byVeldin = false;      // started by VELDIN itself, not by a child
  bool vectorsSwapped = false;  // the interrupt vectors were swapped at the start
};

class World;

// A program of the world: given the world and its command tail, it does its
// work through the World's child-facing calls and returns its exit word
// (high byte how it ended: 0 normal, 1 Ctrl-C, 2 critical error; low byte
// its errorlevel).
using Program = std::function<uint16_t(World& world, const std::string& tail)>;

class World {
 public:
  // Drive C: exists, ready and empty; it is the current drive at C:\.
  // Standard output is the console. Nothing is in the environment.
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- Shaping the world -------------------------------------------------
  void addDrive(char letter);                         // empty, ready
  void setDriveState(char letter, DriveState state);
  // The drive holds at most `bytes` of file contents; a write beyond that
  // stores only what fits.
  void setDriveCapacity(char letter, size_t bytes);
  // Makes the drive current and sets its current directory ("D:\WORK").
  void setCurrentDir(const std::string& fullPath);
  // Sets one drive's current directory without making it current.
  void setDriveDir(const std::string& fullPath);

  // Directories and files, by full path ("C:\WORK\A.TXT"); parents are made
  // as needed. Entries are returned by the directory search in the order
  // they were added, "." and ".." first in every sub-directory.
  void makeDir(const std::string& path, uint8_t attributes = dos::kAttrDirectory);
  // `pieces` > 1 marks the file as stored in that many separate pieces.
  void addFile(const std::string& path, const std::string& contents = "",
               uint8_t attributes = dos::kAttrArchive, int pieces = 1);
  void addVolumeLabel(char drive, const std::string& label);
  // A program file at `path` that runs `program` when executed.
  void addProgram(const std::string& path, Program program);
  // A program file at `path` that always fails to start with `error`.
  void addUnstartable(const std::string& path, dos::DosError error);

  void setStdOut(StdOutTarget target, const std::string& file = "");
  void setEnv(const std::string& name, const std::string& value);
  void unsetEnv(const std::string& name);
  // Codes the keyboard will deliver, in order (a function key is 0 and a code).
  void pressKeys(const std::vector<uint8_t>& codes);
  void setWalkDepthLimit(uint16_t levels);   // 10 unless set
  void setWalkReadsOnce(bool once);          // false, as on DOS, unless set
  void setUnmatchedNameEndsRun(bool ends);   // false, as on DOS, unless set
  // Handles the process may hold, the five standard ones included (20).
  void setHandleLimit(size_t handles);

  // Asks for a host list (dos.h) named `name`, whose file is there already
  // when `exists`; none is asked for unless this is called.
  void askForHostList(const std::string& name, bool exists = false);
  // The run shows the answer alone, as the host's --quiet asks.
  void askForQuietRun();

  // Fault injection: the nth call (1-based, counted from the start of the
  // run) of `op` fails with `error`; every later one too when `persistent`.
  void failCall(Op op, int nth, dos::DosError error, bool persistent = false);
  // A user break (Ctrl-C) arrives during the nth call of `op`.
  void breakOnCall(Op op, int nth);

  // ---- Running -------------------------------------------------------------
  // Runs VELDIN with this command line (the DOS command tail) and returns
  // when it terminates.
  Outcome run(const std::string& commandLine);
  // Runs a piece of VELDIN's code with this command line, as run() does;
  // returns when it terminates (exitStatus set) or returns (exitStatus -1).
  Outcome runFunction(const std::function<void()>& body,
                      const std::string& commandLine = "");

  // ---- Looking at the result -------------------------------------------------
  bool exists(const std::string& path) const;
  std::string contents(const std::string& path) const;
  uint8_t attributes(const std::string& path) const;
  // Names in a directory, in search order, "." and ".." left out.
  std::vector<std::string> list(const std::string& dir) const;
  std::string currentDir(char drive) const;  // "D:\WORK"
  char currentDrive() const;
  std::string console() const;               // bytes that reached the screen
  // Bytes VELDIN wrote to standard error (handle 2, which is the screen:
  // they are in console() too).
  std::string standardError() const;
  // Each write operation that reached the screen, as it was handed over.
  std::vector<std::string> consoleWrites() const;
  std::string printer() const;                // bytes sent to PRN
  // Tones, waits, key reads and screen output in the order they happened,
  // e.g. "sound 3000", "delay 100", "nosound", "key 59",
  // "out 204 : unknown switch /x\r\n".
  std::vector<std::string> events() const;
  size_t keysLeft() const;
  // The host-list calls of the run, in order: "create", "add NAME" and
  // "close"; a failed call is recorded too.
  std::vector<std::string> hostListCalls() const;
  // Every program start asked for, in order, failed starts included.
  std::vector<Execution> executions() const;
  bool breakHandlerInstalled() const;
  // Open handles beyond the five standard ones.
  size_t openHandles() const;
  // The interrupt vectors are swapped now (a run must not end so).
  bool vectorsSwapped() const;
  // The name the next unique file made in `dir` will get (no extension).
  std::string nextUniqueName(const std::string& dir);

  // ---- Calls for the world's programs while they run -------------------------
  // Writes to the program's standard output, wherever it goes now.
  void childWrite(const std::string& bytes);
  // Runs `body` with standard output sent to `file` (created, or appended to
  // when `append`), then restores it. Returns a DOS error when the file
  // cannot be opened, and then does not run `body`.
  dos::DosError withStdOutTo(const std::string& file, bool append,
                             const std::function<void()>& body);
  // Pieces a file is stored in (1 for a contiguous file).
  int pieces(const std::string& path) const;
  std::string getEnv(const std::string& name) const;
  // Reads a whole file (a path relative to the current directory allowed).
  dos::DosError readFile(const std::string& path, std::string* contents) const;
  // Starts a program file as a child of the running program; its exit word
  // in *exitWord. Returns the error of a failed start.
  dos::DosError childExecute(const std::string& program, const std::string& tail,
                             uint16_t* exitWord);
  // A plain file (not a directory or volume label) exists at `path`.
  bool isFile(const std::string& path) const;
  // The plain files of one directory matching `pattern` ("D:\DIR\*.EXE", a
  // path relative to the current directory allowed), as full paths in
  // search order. 15 for a missing drive, 152 when not ready, 3 for a
  // missing directory.
  dos::DosError matchingFiles(const std::string& pattern,
                              std::vector<std::string>* fullPaths) const;
  // Bytes the drive holds in all and bytes its files take.
  dos::DosError diskSpace(char drive, size_t* total, size_t* used) const;

  struct State;
  State& state();
 private:
  State* state_;
};

// Programs for the world that stand in for the system's own.
// The command interpreter: runs " /c FILE" line by line ("echo off", "echo",
// " > ", " >> ", external commands found in the current directory and along
// PATH) and ends with `exitWord` (errorlevel 0 unless given).
Program commandInterpreter(uint16_t exitWord = 0);
// The disk checker: for "chkdsk [d:][path]filespec", writes a few report
// lines of its own and, for every matching file of that one directory stored
// in N > 1 pieces, "FULLPATH    Contains N non-contiguous blocks"; it ends
// with `exitWord` (errorlevel 0 unless given).
Program diskChecker(uint16_t exitWord = 0);
// A program that ends at once with the given exit word.
Program endsWith(uint16_t exitWord);

}  // namespace world
