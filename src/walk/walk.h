// The directory walk that writes the command file.
#pragma once

#include <cstdint>

#include "run/channel.h"
#include "run/text.h"

extern TextChannel commandFile;   // opened by start-up, written and closed by the walk

// The glyph a run's spinner begins with (code page 437 Θ); it alternates
// with 0xEC (∞).
constexpr uint8_t kFirstSpinnerGlyph = 0xE9;

struct Spinner {
  uint16_t spinnerStep;   // directories since the glyphs were last backed over, 0..4
  uint8_t spinnerGlyph;   // glyph written next: 0xE9 or 0xEC
  bool shown;             // standard output is the console: glyphs and backspaces go out
};

extern Spinner spinner;

// What the levels of the walk share, so that a level itself holds only a
// length and its directory search.
struct WalkState {
  PathText path;   // the directory being walked, its trailing backslash included; each level
                   // extends it for a pattern or a sub-directory and takes it back to its own length
  LineText line;   // the command-file line being assembled
  uint16_t depthLimit = 0;   // levels below the search root that the stack holds, read when the walk starts
  bool seekingFile = false;  // the file spec names a file whose absence ends the run, so files are looked for
  bool fileMayMatch = false; // a file (no directory) that the file spec matches was found, or may lie
                             // where the walk could not read
};

extern WalkState walkState;

void buildCommandFile();
// Walks the tree below `directory` (empty for the root of the current drive).
void walkDirectory(const PathText& directory);
void tickSpinner();

// True when the file spec names a file (no "*" or "?" typed), the platform
// ends such a run where it is missing, and the walk read the whole tree
// and found no file that the file spec matches.
bool namedFileMissing();
