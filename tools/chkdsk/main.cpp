// chkdsk.com: the disk checker that VELDIN runs once per directory. For
// "chkdsk [d:][path][pattern]" it writes a volume summary and, with a file
// pattern, one line for every matching file of that directory that is stored
// in more than one piece.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "examine.h"
#include "output.h"
#include "platform/dos.h"
#include "platform/posix/host.h"
#include "reportlines.h"
#include "target.h"

namespace {

bool isHostDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host directory that the DOS-view directory part names; ends the
// checker with a message when there is none.
std::string hostDirectory(const std::string& directory) {
  std::string hostPath;
  dos::DosError error = host::toHost(chkdsk::directoryLookupName(directory).c_str(), &hostPath);
  if (error == dos::kInvalidDrive) {
    chkdsk::fail("Invalid drive - " + directory, chkdsk::kInvalidTarget);
  }
  if (error != dos::kOk || !isHostDirectory(hostPath)) {
    chkdsk::fail("Invalid path - " + (directory.empty() ? std::string(".") : directory),
                 chkdsk::kInvalidTarget);
  }
  return hostPath;
}

// A last element without wildcards names a directory when there is one of
// that name; otherwise it is the name of the file to examine.
bool namesDirectory(const std::string& target) {
  std::string hostPath;
  return host::toHost(target.c_str(), &hostPath) == dos::kOk && isHostDirectory(hostPath);
}

}  // namespace

int main(int argc, char** argv) {
  host::start(argc, argv);
  char tail[4096];
  dos::commandLine(tail, sizeof tail);
  chkdsk::Arguments arguments = chkdsk::splitArguments(tail);
  if (!arguments.extra.empty()) {
    chkdsk::fail("Too many parameters - " + arguments.extra, chkdsk::kInvalidTarget);
  }
  chkdsk::Target target = chkdsk::splitTarget(arguments.target);
  if (!target.lastElement.empty() && !chkdsk::hasWildcard(target.lastElement) &&
      namesDirectory(arguments.target)) {
    target = {arguments.target, ""};
  }

  std::string directory = hostDirectory(target.directory);
  struct statvfs vfs;
  if (statvfs(directory.c_str(), &vfs) != 0) {
    chkdsk::fail(std::string("cannot read the volume figures: ") + std::strerror(errno),
                 chkdsk::kInvalidTarget);
  }
  chkdsk::report(chkdsk::summaryLines(chkdsk::figuresOf(vfs)));
  if (target.lastElement.empty()) dos::terminate(0);
  const chkdsk::Examination examination = chkdsk::examineFiles(target.directory, target.lastElement);
  dos::terminate(chkdsk::examinedAll(examination) ? 0 : chkdsk::kNotAllExamined);
}
