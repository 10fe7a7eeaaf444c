// The end of the work files: kept under a name of the user's, or erased.
#include "cmdline/settings.h"
#include "run/console.h"
#include "workfiles/workfiles.h"

namespace {

// A target without a directory goes beside the work file, into the
// directory its full name names, its name and extension cut to what a file
// name holds. That full name came back from the unique-name call, which may
// have made "D:" the root ("D:\NAME") or left it the drive's current
// directory ("D:NAME"); either way the kept file stays where the work file is.
PathText completeTarget(const PathText& workFile, const PathText& target) {
  FirstParameter head;
  head.assign(target);
  const SplitPath parts = splitPath(head);
  if (!parts.directoryPart.empty()) return target;

  // Work files made elsewhere than asked keep what they would have been:
  // a name alone means the current directory.
  PathText completed = workFilesMoved ? settings.loggedDir : workFile;
  if (workFilesMoved) {
    if (completed.at(completed.length) != '\\') completed.add('\\');
    return completed.add(parts.namePart).add(parts.extensionPart);
  }
  uint16_t directoryLength = completed.length;
  while (directoryLength > 0 && completed.at(directoryLength) != '\\' && completed.at(directoryLength) != ':')
    --directoryLength;
  completed.backTo(directoryLength).add(parts.namePart).add(parts.extensionPart);
  return completed;
}

// Copies the whole file `from` to a new file `to`, which must not exist,
// then erases `from`: a rename that cannot cross between file systems.
// A copy cut short is erased again.
dos::DosError copyAcross(const char* from, const char* to) {
  dos::Handle probe = -1;
  if (dos::openRead(to, &probe) == dos::kOk) {
    dos::closeHandle(probe);
    return dos::kAccessDenied;   // as a rename refuses a name that is taken
  }
  dos::Handle source = -1;
  dos::DosError error = dos::openRead(from, &source);
  if (error != dos::kOk) return error;
  dos::Handle target = -1;
  error = dos::createFile(to, &target);
  if (error != dos::kOk) {
    dos::closeHandle(source);
    return error;
  }
  uint8_t buffer[512];
  uint16_t got = 0;
  do {
    error = dos::readHandle(source, buffer, sizeof buffer, &got);
    uint16_t written = 0;
    if (error == dos::kOk && got > 0) error = dos::writeHandle(target, buffer, got, &written);
    if (error == dos::kOk && written < got) error = dos::kDiskFull;
  } while (error == dos::kOk && got == sizeof buffer);
  const dos::DosError closeError = dos::closeHandle(target);
  if (error == dos::kOk) error = closeError;
  dos::closeHandle(source);
  if (error != dos::kOk) {
    dos::eraseFile(to);
    return error;
  }
  return dos::eraseFile(from);
}

}  // namespace

void keepWorkFile(const PathText& workFile, const PathText& target) {
  const PathText completed = completeTarget(workFile, target);
  // Whether there was anything to erase does not matter; the rename tells.
  if (settings.overwrite) dos::eraseFile(completed.c_str());

  dos::DosError error = dos::renameFile(workFile.c_str(), completed.c_str());
  if (error == dos::kNotSameDevice && dos::kKeptFileCopiedAcrossDevices)
    error = copyAcross(workFile.c_str(), completed.c_str());
  if (error != dos::kOk) {
    LineText message;
    message.add("error ").addNumber(error).add(" renaming ").add(workFile).add(" to ").add(completed);
    reportError(kErrRename, message);
  }
}

void deleteWorkFile(const PathText& workFile) {
  const dos::DosError error = dos::eraseFile(workFile.c_str());
  if (error != dos::kOk) {
    LineText message;
    message.add("error ").addNumber(error).add(" deleting ").add(workFile);
    reportError(kErrDelete, message);
  }
}
