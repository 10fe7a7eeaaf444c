// The checks of start-up: directories, redirection, work files and the
// files the run would replace.
#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"

namespace {

// "D:sub" or "D:.": a drive and a path taken from that drive's current
// directory, which the change to it moves. "D:" alone is the drive's root
// for the walk, which adds the backslash.
bool isRelativeOnADrive(const PathText& path) {
  return path.at(2) == ':' && path.length > 2 && path.at(3) != '\\' && path.at(3) != '/';
}

void reportMissingSearchRoot(dos::DosError error) {
  LineText message;
  message.add("cannot find sub-dir ").add(settings.searchRoot).add(" - error ").addNumber(error);
  reportError(kErrSearchRoot, message);
}

// The search root names the directory it named when the program started:
// once the change has moved its drive's current directory there, the same
// relative form would name one below it, for the walk and for the checker
// alike. The drive's current directory is then the search root's full form.
void nameSearchRootInFull() {
  char current[dos::kPathCapacity + 1] = {};
  const dos::DosError error = dos::getCurrentDir(current, sizeof current);
  if (error != dos::kOk) {
    reportMissingSearchRoot(error);
    return;
  }
  settings.searchRoot.assign(current);
}

void tellRefusedWorkDir(bool dirAsked, dos::DosError error, const char* instead) {
  dos::tellWorkDirRefused(dirAsked ? settings.workDir.c_str() : "", error, instead);
}

// Where the current directory cannot take a new file (another user's tree,
// a read-only mount), the platform may have a directory for them instead;
// a directory asked for with /po is never replaced. Either way the user is
// told. True when the work files are to be made elsewhere now.
bool moveWorkFilesAway(bool dirAsked, dos::DosError error) {
  char instead[dos::kPathCapacity + 1] = {};
  const bool refusedHere = error == dos::kAccessDenied || error == dos::kWriteProtected;
  const bool moved = !dirAsked && refusedHere && dos::workFilesFallbackDir(instead, sizeof instead);
  tellRefusedWorkDir(dirAsked, error, instead);
  if (!moved) return false;
  settings.workDir.assign(instead);
  workFilesMoved = true;
  return true;
}

}  // namespace

void checkDirectories() {
  dos::DosError error = dos::changeDir(settings.searchRoot.c_str());
  if (error != dos::kOk)
    reportMissingSearchRoot(error);
  else if (isRelativeOnADrive(settings.searchRoot))
    nameSearchRootInFull();
  // Whatever the search root gave: this also makes the logged drive current.
  error = dos::changeDir(settings.loggedDir.c_str());
  if (error != dos::kOk) {
    LineText message;
    message.add("cannot return to sub-dir ").add(settings.loggedDir).add(" - error ").addNumber(error);
    reportError(kErrReturnDir, message);
  }
}

void prepareWorkFiles() {
  if (dos::kRedirectedOutputEndangersCheck && !isConsole(stdOut)) {
    LineText message;
    message.add("can not run with STDOUT redirected,use /lsX switch");
    reportError(kErrRedirected, message);
  }

  const bool dirAsked = !settings.workDir.empty();
  if (!dirAsked) settings.workDir.assign(settings.loggedDir);

  dos::DosError dirError = dos::kOk;
  commandFileName = allocateWorkFile(settings.workDir, "bat", &dirError);
  if (dirError != dos::kOk && moveWorkFilesAway(dirAsked, dirError))
    commandFileName = allocateWorkFile(settings.workDir, "bat", &dirError);
  const bool commandFileMade = commandFileName.at(1) != '#';
  if (!commandFileMade) {
    LineText message;
    message.add("error allocating BAT file - ").add(commandFileName);
    reportError(kErrAllocBat, message);
  }

  listingFileName = allocateWorkFile(settings.workDir, "chk", &dirError);
  if (listingFileName.at(1) == '#') {
    if (commandFileMade && dirError != dos::kOk) tellRefusedWorkDir(dirAsked, dirError, "");
    LineText message;
    message.add("error allocating CHK file - ").add(listingFileName);
    reportError(kErrAllocChk, message);
  }

  if (commandFileMade) {
    const dos::DosError error = openForWriting(commandFile, commandFileName.c_str(), kSiteCommandFile);
    if (error != dos::kOk) {
      LineText message;
      message.add("error ").addNumber(error).add(" reusing ").add(commandFileName);
      reportError(kErrReuseBat, message);
    }
  }
}

namespace {

void reportExisting(const char* name) {
  LineText message;
  message.add("file ").add(name).add(" already exists - use /ow+");
  reportError(kErrFileExists, message);
}

// The host's list of the reported files is replaced only as a list file is.
void guardHostList() {
  char name[dos::kPathCapacity + 1] = {};
  if (!dos::hostListAsked() || !dos::hostListExists(name, sizeof name) || settings.overwrite) return;
  reportExisting(name);
}

}  // namespace

void guardOutputFile(const PathText& name) {
  dos::Handle handle = -1;
  if (dos::openRead(name.c_str(), &handle) != dos::kOk) return;  // counts as absent
  dos::closeHandle(handle);
  if (settings.overwrite) return;
  reportExisting(name.c_str());
}

void makeHostList() {
  if (dos::hostListAsked()) {
    const dos::DosError error = dos::createHostList();
    if (error != dos::kOk) runtimeStop(error, kSiteHostList, kOpOpen);
  }
}

void guardOutputFiles() {
  if (!settings.keepListingAs.empty()) guardOutputFile(settings.keepListingAs);
  if (!settings.keepBatchAs.empty()) guardOutputFile(settings.keepBatchAs);
  if (!settings.listName.empty()) guardOutputFile(settings.listName);
  guardHostList();
}
