// Runs in the in-memory DOS world: the standard handles, counted calls with
// their planned faults and breaks, child programs, and the end of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "world_state.h"

namespace world {
namespace {

World::State* active = nullptr;

// The count already includes the current call, so nth is 1-based: with nth 2 a plain rule meets on
// the second call alone, a persistent one from the second on. An Any rule is held against the
// total over all operations.
bool ruleMeets(const CallRule& rule, Op op, const int* counts) {
  if (rule.op != op && rule.op != Op::Any) return false;
  int count = counts[static_cast<int>(rule.op)];
  return count == rule.nth || (rule.persistent && count > rule.nth);
}

}  // namespace

World::State& activeState() {
  if (active == nullptr) {
    std::fprintf(stderr, "a platform call was made with no World in existence\n");
    std::abort();
  }
  return *active;
}

void setActiveState(World::State* state) { active = state; }

// Destroying an older World leaves a newer active one in place.
void releaseActiveState(World::State* state) {
  if (active == state) active = nullptr;
}

// Clears what a run records. Drives, environment, unread keys and planned rules stay, so a second
// run finds the first one's files, and the rules count afresh.
void World::State::beginRun(const std::string& line) {
  commandLine = line;
  handles.clear();
  searches.clear();
  for (int& count : callCounts) count = 0;
  console.clear();
  standardError.clear();
  consoleWrites.clear();
  printer.clear();
  events.clear();
  executions.clear();
  hostListCalls.clear();
  breakHandlerInstalled = false;
  vectorsSwapped = false;
  vectorSwaps = 0;
  lastExitWord = 0;
  // A run that ends by a jump out of startChild skips its restoring lines, so both child fields
  // are reset here.
  childDepth = 0;
  childOut = nullptr;
  // Stays -1 when the body returns by itself; endRun stores 0 to 255.
  exitStatus = -1;
  brokenOff = false;

  std::shared_ptr<OpenFile> out;
  switch (stdOutTarget) {
    case StdOutTarget::Console: out = deviceFile(Target::Console); break;
    case StdOutTarget::Nul: out = deviceFile(Target::Nul); break;
    case StdOutTarget::Printer: out = deviceFile(Target::Printer); break;
    case StdOutTarget::File:
      if (dos::DosError e = createForWriting(stdOutFile, false, &out)) {
        ADD_FAILURE() << "standard output cannot go to " << stdOutFile << ": error " << e;
        out = deviceFile(Target::Nul);
      }
      break;
  }
  // The position in the vector is the handle number, so this order is fixed; openHandles counts
  // from 5.
  handles.push_back(deviceFile(Target::Console));  // 0 standard input
  handles.push_back(out);                          // 1 standard output
  handles.push_back(deviceFile(Target::Console));  // 2 standard error
  handles.push_back(deviceFile(Target::Nul));      // 3 auxiliary device
  handles.push_back(deviceFile(Target::Printer));  // 4 printer
}

CallVerdict World::State::countCall(Op op) {
  CallVerdict verdict;
  // Calls made while a child runs are neither counted nor faulted, so nth refers to the parent's
  // own calls.
  if (childDepth > 0) return verdict;
  ++callCounts[static_cast<int>(op)];
  ++callCounts[static_cast<int>(Op::Any)];
  for (const CallRule& rule : breaks)
    if (ruleMeets(rule, op, callCounts)) verdict.breaks = true;
  // The first matching rule with a nonzero error wins, in the order the rules were added.
  for (const CallRule& rule : faults)
    if (verdict.error == 0 && ruleMeets(rule, op, callCounts)) verdict.error = rule.error;
  return verdict;
}

// A break outranks a fault planned for the same call, because endRun does not come back.
dos::DosError World::State::enterCall(Op op) {
  CallVerdict verdict = countCall(op);
  if (verdict.breaks) {
    brokenOff = true;
    endRun(255);
  }
  return verdict.error;
}

dos::DosError World::State::startChild(const std::string& program, const std::string& tail,
                                       uint16_t* exitWord, bool byVeldin) {
  Execution record;
  record.program = program.substr(0, nameLimit);
  record.tail = tail.substr(0, tailLimit);
  record.byVeldin = byVeldin;
  record.vectorsSwapped = vectorsSwapped;
  *exitWord = 0;

  dos::DosError error = 0;
  Located at;
  if (record.program.empty()) {
    error = dos::kFileNotFound;
  } else {
    at = locate(record.program, true);
    // The null test has to precede the tests that look into the entry.
    if (at.error == dos::kInvalidDrive) error = dos::kPathNotFound;
    else if (at.error != 0) error = at.error;
    else if (at.device != Target::File || at.leaf.empty()) error = dos::kAccessDenied;
    else if (at.entry == nullptr || at.entry->isLabel()) error = dos::kFileNotFound;
    else if (at.entry->isDirectory()) error = dos::kAccessDenied;
    else if (at.entry->startError != 0) error = at.entry->startError;
    else if (!at.entry->program) error = kBadFormat;
  }
  record.result = error;
  executions.push_back(record);
  if (error != 0) return error;

  // An index is kept, not a reference: a nested start appends to executions and may move its
  // elements.
  size_t index = executions.size() - 1;
  std::shared_ptr<OpenFile> parentOut = childOut;
  // A quiet run's children write to NUL; theirs inherit it.
  std::shared_ptr<OpenFile> inherited =
      childDepth > 0 ? childOut : handles.size() > 1 && !quietRun ? handles[1] : nullptr;
  childOut = inherited != nullptr ? inherited : deviceFile(Target::Nul);
  ++childDepth;
  // Running a copy keeps the callable alive even if the program replaces or erases its own file.
  Program run = at.entry->program;  // the program may reshape the world it runs in
  uint16_t word = run(*owner, record.tail);
  --childDepth;
  childOut = parentOut;
  executions[index].exitWord = word;
  *exitWord = word;
  return dos::kOk;
}

// Keeps the low 8 bits, so 256 becomes 0, then resumes at the setjmp in runFunction. Code after a
// call to this does not run.
void World::State::endRun(int status) {
  exitStatus = status & 0xFF;
  // With no armed jump there is no live frame to return to.
  if (!jumpArmed) {
    std::fprintf(stderr, "the process ended (status %d) outside World::run\n", exitStatus);
    std::abort();
  }
  std::longjmp(jump, 1);
}

}  // namespace world
