// What the standard handles stand for, asked once: the program's standard
// handles change only where it says so (standardHandlesMoved), and every
// line written to one would otherwise ask again.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host::detail {
namespace {

HandleKind standardHandles[3];

HandleKind askKind(int fd) {
  HandleKind kind;
  kind.known = true;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return kind;
  kind.device = true;
  kind.terminal = isatty(fd) != 0;
  kind.which = st.st_rdev;
  return kind;
}

}  // namespace

HandleKind kindOfHandle(int fd) {
  if (fd < 0 || fd > 2) return askKind(fd);
  HandleKind& kind = standardHandles[fd];
  if (!kind.known) kind = askKind(fd);
  return kind;
}

}  // namespace host::detail

namespace host {

void standardHandlesMoved() {
  for (detail::HandleKind& kind : detail::standardHandles) kind = detail::HandleKind{};
}

}  // namespace host
