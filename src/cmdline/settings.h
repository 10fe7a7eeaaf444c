// Every choice that steers a run, and where it comes from.
#pragma once

#include "run/text.h"

struct RunSettings {
  bool recurse;                                     // /rs: the walk descends into sub-directories
  bool runBatch;                                    // /ck: the command file is run after it is written
  bool countFiles;                                  // /fc: exit status counts files (true) or blocks (false)
  bool overwrite;                                   // /ow: existing list and save files may be replaced
  bool shortHelp;                                   // /h: show the help screen instead of working
  bool longHelp;                                    // /hh: show the help screen with its three long pages
  PathText listName;                                // /ls: file receiving the report; empty means stdOut
  PathText keepBatchAs;                             // /fo: name the command file is saved under; empty deletes it
  PathText keepListingAs;                           // /co: name the listing file is saved under; empty deletes it
  PathText workDir;                                 // /po: directory of the work files; empty until start-up fills it
  PathText loggedDir;                               // current directory at start; returned to after the checks
  PathText searchRoot;                              // root directory of the walk
  PathText fileSpec;                                // name pattern handed to CHKDSK for every directory
  bool namesFile;                                   // the first parameter gave a file spec without "*" or "?"
  Text<dos::kDirectoryPartCapacity> verifyTarget;   // command tail of the verify run
};

extern RunSettings settings;

// The first parameter as it is read: 79 characters on DOS.
using FirstParameter = Text<dos::kFirstParameterCapacity>;

// A path split at its last "\" or ":" and at the first "." after it.
struct SplitPath {
  Text<dos::kDirectoryPartCapacity> directoryPart;  // up to and including the last "\" or ":"
  Text<dos::kNamePartCapacity> namePart;            // up to the first "." after the directory part
  Text<dos::kExtensionPartCapacity> extensionPart;  // from that dot on, the dot included
};

SplitPath splitPath(const FirstParameter& path);

// Takes the first parameter (cut to its capacity): a switch leaves the
// search as it is; anything else names the search root, the file pattern
// and the verify run's target.
void readFirstParameter(const FirstParameter& parameter);

// Handles one argument that begins with "/": sets one setting or reports 204.
void parseSwitch(const LineText& argument);

// Error 204 for a word that is no switch of VELDIN's, named whole.
void reportUnknownSwitch(const LineText& argument);

// Sets every initial value, reads the command line and makes the start-up
// checks; on return without help and without error the work files exist,
// the command file is open and the verify run is over.
void startUp();

// Reports 207 when `name` opens for reading and overwriting is off.
void guardOutputFile(const PathText& name);
