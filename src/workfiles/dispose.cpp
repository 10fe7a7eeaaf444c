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

  PathText completed = workFile;
  uint16_t directoryLength = completed.length;
  while (directoryLength > 0 && completed.at(directoryLength) != '\\' && completed.at(directoryLength) != ':')
    --directoryLength;
  completed.backTo(directoryLength).add(parts.namePart).add(parts.extensionPart);
  return completed;
}

}  // namespace

void keepWorkFile(const PathText& workFile, const PathText& target) {
  const PathText completed = completeTarget(workFile, target);
  // Whether there was anything to erase does not matter; the rename tells.
  if (settings.overwrite) dos::eraseFile(completed.c_str());

  const dos::DosError error = dos::renameFile(workFile.c_str(), completed.c_str());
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
