// The environment: lookups in the DOS view (PATH, COMSPEC) and the
// environment a child is given.
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"

extern char** environ;

namespace host {
namespace {

const char* findEntry(const char* name) {
  const size_t length = std::strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  return nullptr;
}

// The host's PATH with ";" between entries, each absolute entry in the DOS
// view, and the companions' directory last. Empty, "." and other
// relative entries name a place by the current directory, which is usually
// the tree being examined; they are left out, so that nothing found there
// is ever run. Entries that would not fit in `room` characters before the
// companions' directory are left out whole: a cut entry would name
// another directory, and a cut-off last entry would hide the companion
// checker.
std::string dosPath(const char* hostPath, size_t room) {
  const std::string own = toDos(detail::process.companionDir);
  std::string out;
  if (hostPath != nullptr) {
    const std::string text = hostPath;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(':', pos);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(pos, end - pos);
      pos = end + 1;
      if (entry.empty() || entry[0] != '/') continue;
      const std::string shown = toDos(entry);
      if (out.size() + shown.size() + 1 + own.size() > room) break;
      out += shown + ';';
    }
  }
  return out + own;
}

}  // namespace

// The program's environment for a child, the entries `own` (the current
// directories of the drives, the held work files) in place of any of the
// same names it was given itself, so that the child sees every drive where
// the program sees it and each work file as the program's own.
std::vector<char*> detail::childEnvironment(std::vector<std::string>& own) {
  auto replaced = [&](const char* entry) {
    for (const std::string& mine : own)
      if (std::strncmp(entry, mine.c_str(), mine.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (!replaced(*entry)) envp.push_back(*entry);
  for (std::string& mine : own) envp.push_back(mine.data());
  envp.push_back(nullptr);
  return envp;
}

std::string dosSearchPath() { return dosPath(findEntry("PATH"), std::string::npos); }

}  // namespace host

namespace dos {

bool getEnv(const char* name, char* out, size_t cap) {
  const char* value = host::findEntry(name);
  if (std::strcmp(name, "PATH") == 0) {
    host::detail::copyOut(host::dosPath(value, cap == 0 ? 0 : cap - 1), out, cap);
    return true;
  }
  if (std::strcmp(name, "COMSPEC") == 0 && value == nullptr) {
    host::detail::copyOut(host::toDos(host::detail::joinPath(host::detail::process.companionDir, "cmdproc")),
                          out, cap);
    return true;
  }
  host::detail::copyOut(value != nullptr ? value : "", out, cap);
  return value != nullptr;
}

}  // namespace dos
