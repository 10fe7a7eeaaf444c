// Full names: a DOS-view name as the host resolves it, given back in the DOS
// view, the form in which the checker names the files it reports.
// Assumes the host backend's own resolution (toHost) and view (toDos).
#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace dos {

DosError trueName(const char* name, char* out, size_t cap) {
  std::string hostPath;
  const DosError error = host::toHost(name, &hostPath);
  host::detail::copyOut(error == kOk ? host::toDos(hostPath) : std::string(), out, cap);
  return error;
}

}  // namespace dos
