// Aliases: how a host name that a command line cannot carry is presented,
// and how the alias is turned back into the name.
// Assumes a POSIX host: names are byte strings without "/" and NUL; readdir.
#include <dirent.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace detail {
namespace {

// Characters that would change what a line of the command file does.
constexpr const char kUnsafe[] = " \\\"<>|*?:;,=%";
constexpr size_t kPrefixLength = 3;

bool isUnsafe(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c != 0 && std::strchr(kUnsafe, c) != nullptr);
}

bool isAliasCharacter(unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; }

// FNV-1a over the name's bytes, folded to 16 bits: the same in every process.
uint16_t nameHash(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

// Up to `limit` alias characters of `text`, upper-cased.
std::string safePart(const std::string& text, size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    if (out.size() == limit) break;
    if (c < 0x80 && isAliasCharacter(c)) out += static_cast<char>(std::toupper(c));
  }
  return out;
}

std::string aliasOf(const std::string& name) {
  const NameParts parts = splitName(name);
  // The extension keeps all its safe characters, so that a search for
  // "*.html" finds "my page.html" under its alias too.
  const std::string extension = safePart(parts.extension, parts.extension.size());
  static const char kHex[] = "0123456789ABCDEF";
  const uint16_t hash = nameHash(name);
  std::string alias = safePart(parts.base, kPrefixLength) + "~";
  for (int shift = 12; shift >= 0; shift -= 4) alias += kHex[(hash >> shift) & 0xF];
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

bool needsAlias(const std::string& hostName) {
  for (unsigned char c : hostName)
    if (isUnsafe(c)) return true;
  return false;
}

std::string unalias(const std::string& hostDir, const std::string& element) {
  if (element.find('~') == std::string::npos) return "";
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (needsAlias(name) && sameIgnoringCase(aliasOf(name), element)) {
      found = name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace detail

std::string presentedName(const std::string& hostName) {
  return detail::needsAlias(hostName) ? detail::aliasOf(hostName) : hostName;
}

}  // namespace host
