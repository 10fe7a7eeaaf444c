// The in-memory world's process and console services of the platform
// interface. May assume: a World exists, and terminate is reached only
// inside World::run or World::runFunction.
#include <gtest/gtest.h>

#include <cstring>

#include "world_state.h"

namespace dos {
namespace {

world::World::State& state() { return world::activeState(); }

using world::copyOut;

}  // namespace

uint16_t nameLimit() { return state().nameLimit; }
uint16_t tailLimit() { return state().tailLimit; }
uint16_t walkDepthLimit() { return state().walkDepthLimit; }
bool walkReadsOnce() { return state().walkReadsOnce; }
bool unmatchedNameEndsRun() { return state().unmatchedNameEndsRun; }

size_t commandLine(char* out, size_t cap) {
  const world::World::State& s = state();
  return copyOut(s.commandLine.substr(0, s.tailLimit), out, cap);
}

bool getEnv(const char* name, char* out, size_t cap) {
  std::string key = std::string(name) + "=";
  for (const std::string& entry : state().environment)
    if (entry.compare(0, key.size(), key) == 0) {
      copyOut(entry.substr(key.size()), out, cap);
      return true;
    }
  copyOut("", out, cap);
  return false;
}

bool quietRun() { return state().quietRun; }

// As on DOS, whose runs refuse redirected output before any report.
bool standardOutputName(char* out, size_t cap) {
  copyOut("", out, cap);
  return false;
}

void installBreakHandler() { state().breakHandlerInstalled = true; }

void swapVectors() {
  world::World::State& s = state();
  s.vectorsSwapped = !s.vectorsSwapped;
  ++s.vectorSwaps;
}

DosError execute(const char* program, const char* tail) {
  world::World::State& s = state();
  world::CallVerdict verdict = s.countCall(world::Op::Execute);
  if (verdict.breaks && !s.vectorsSwapped) {
    s.brokenOff = true;
    s.endRun(255);
  }
  std::string name = s.cut(program);
  std::string commandTail = tail == nullptr ? "" : std::string(tail, strnlen(tail, s.tailLimit));
  if (verdict.error != 0 || verdict.breaks) {
    // A planned fault fails the start; a break while the child runs ends it
    // under the system's handling, as Ctrl-C does.
    world::Execution record;
    record.program = name;
    record.tail = commandTail;
    record.result = verdict.error;
    record.byVeldin = true;
    record.vectorsSwapped = s.vectorsSwapped;
    if (verdict.error == 0) {
      record.exitWord = 0x0100;
      s.lastExitWord = record.exitWord;
    }
    s.executions.push_back(record);
    return verdict.error;
  }
  uint16_t word = 0;
  DosError error = s.startChild(name, commandTail, &word, true);
  if (error == kOk) s.lastExitWord = word;
  return error;
}

uint16_t lastExitCode() { return state().lastExitWord; }

void terminate(uint8_t code) { state().endRun(code); }

void sound(uint16_t hertz) { state().events.push_back("sound " + std::to_string(hertz)); }

void noSound() { state().events.push_back("nosound"); }

void delayMs(uint16_t ms) { state().events.push_back("delay " + std::to_string(ms)); }

uint8_t readKey() {
  world::World::State& s = state();
  if (s.keys.empty()) {
    ADD_FAILURE() << "a key was read but none is left to press";
    return 13;
  }
  uint8_t code = s.keys.front();
  s.keys.pop_front();
  s.events.push_back("key " + std::to_string(code));
  return code;
}

}  // namespace dos
