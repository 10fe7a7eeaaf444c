// VELDIN's arguments as a host user types them, read before the DOS command
// line is formed.
// Assumes a POSIX host: stat and realpath; the host backend for DOS forms.
#include "arguments.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/posix/host.h"

namespace hostargs {
namespace {

// The keys of VELDIN's switches, compared as the run compares them: exactly.
constexpr const char* kSwitchKeys[] = {"rs", "ck", "fc", "ow", "ls", "fo", "co", "po", "h", "hh"};
// The switches whose value names a file or directory.
constexpr const char* kPathKeys[] = {"ls", "fo", "co", "po"};
constexpr const char* kHelpKeys[] = {"h", "hh"};

// Characters 2 and 3 of a "/" argument, or only 2 when it has two.
std::string keyOf(const std::string& argument) { return argument.substr(1, 2); }

bool keyIn(const std::string& key, const char* const* keys, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (key == keys[i]) return true;
  return false;
}

bool isKnownSwitch(const std::string& argument) {
  return argument.size() >= 2 && argument[0] == '/' &&
         keyIn(keyOf(argument), kSwitchKeys, std::size(kSwitchKeys));
}

bool isPathSwitch(const std::string& argument) {
  return isKnownSwitch(argument) && keyIn(keyOf(argument), kPathKeys, std::size(kPathKeys));
}

bool isHelpSwitch(const std::string& argument) {
  return isKnownSwitch(argument) && keyIn(keyOf(argument), kHelpKeys, std::size(kHelpKeys));
}

// The run splits its command line at bytes 0 to 32.
bool isWordBreak(unsigned char c) { return c <= 32; }

std::string firstWord(const std::string& argument) {
  size_t end = 0;
  while (end < argument.size() && !isWordBreak(static_cast<unsigned char>(argument[end]))) ++end;
  return argument.substr(0, end);
}

bool hasDrive(const std::string& text) {
  return text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool isWildcard(char c) { return c == '*' || c == '?'; }

// A run of a file spec between its wildcards, presented; there a device
// word is part of a pattern, not the device, so it stays as typed.
std::string presentedRun(const std::string& run) { return host::isDeviceName(run) ? run : host::presentedName(run); }

// True when the element stands in a presented name as it is; "~" counts as
// such here, since in a DOS-form element it already begins an escape. The
// runs between "~" and wildcards are tested whole, since whether a byte
// from 0x80 up is escaped depends on the bytes beside it.
bool carriesAsTyped(const std::string& element) {
  std::string run;
  for (char c : element + '~') {
    if (c != '~' && !isWildcard(c)) {
      run += c;
      continue;
    }
    if (presentedRun(run) != run) return false;
    run.clear();
  }
  return true;
}

// A DOS-form element of a file spec: kept as typed when a command
// line carries it, else presented, its wildcards kept.
std::string patternElement(const std::string& element) {
  if (carriesAsTyped(element)) return element;
  std::string out;
  std::string run;
  for (char c : element) {
    if (!isWildcard(c)) {
      run += c;
      continue;
    }
    out += presentedRun(run) + c;
    run.clear();
  }
  return out + presentedRun(run);
}

// Joins `path`'s elements, split at the bytes of `separators`, with "\",
// each made by `form`; a leading or trailing separator stays, repeated ones
// count once.
std::string joinedElements(const std::string& path, const char* separators,
                           const std::function<std::string(const std::string&)>& form) {
  const auto isSeparator = [separators](char c) { return std::strchr(separators, c) != nullptr; };
  std::string out;
  size_t pos = 0;
  bool separator = false;
  while (pos < path.size()) {
    if (isSeparator(path[pos])) {
      separator = true;
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (separator) out += '\\';
    out += form(path.substr(pos, end - pos));
    separator = false;
    pos = end;
  }
  if (separator) out += '\\';
  return out;
}

// A text split after a leading drive letter and colon.
struct DriveSplit {
  std::string drive;   // "d:", or "" when the text has none
  std::string rest;    // what follows
};

DriveSplit splitDrive(const std::string& text) {
  if (hasDrive(text)) return {text.substr(0, 2), text.substr(2)};
  return {"", text};
}

// A path value in its DOS form: a leading drive letter and colon stay, a
// leading "/" is the root of drive C: (the host's root), each element is
// a presented name, but for a device word last (CON, NUL, PRN), which
// names the device.
std::string valueDosForm(const std::string& value) {
  DriveSplit split = splitDrive(value);
  if (split.drive.empty() && !value.empty() && value[0] == '/') split.drive = "C:";
  std::string form =
      split.drive + joinedElements(split.rest, "/\\", [](const std::string& e) { return host::presentedName(e); });
  const size_t separator = split.rest.find_last_of("/\\");
  const std::string last = separator == std::string::npos ? split.rest : split.rest.substr(separator + 1);
  if (host::isDeviceName(last)) form.replace(form.size() - host::presentedName(last).size(), std::string::npos, last);
  return form;
}

// A first parameter that keeps its DOS meaning, its elements carried safely.
std::string fileSpecDosForm(const std::string& parameter) {
  const DriveSplit split = splitDrive(parameter);
  return split.drive + joinedElements(split.rest, "\\", patternElement);
}

// A host file or directory as the first parameter: a directory to search,
// or one file in its directory, named by its exact-name form so that no
// other name matches it, whatever its bytes.
std::string hostPathDosForm(const HostEntry& entry) {
  std::string form = host::toDos(entry.realPath);
  if (!entry.directory) {
    const std::string name = entry.realPath.substr(entry.realPath.rfind('/') + 1);
    return form.substr(0, form.rfind('\\') + 1) + host::exactNamePattern(name);
  }
  if (form.back() != '\\') form += '\\';
  return form;
}

// The DOS meaning of the first parameter names a host directory: say how
// that directory is searched instead. Reached by a DOS-form word only ("\"
// or a drive in it): a bare word that names a directory is that directory.
void hintAtDirectory(const std::string& parameter, const LookUp& lookUp, std::vector<std::string>* hints) {
  if (parameter.empty() || parameter.back() == '\\' || parameter.back() == ':') return;
  for (char c : parameter)
    if (isWildcard(c)) return;
  std::string hostPath;
  if (host::toHost(parameter.c_str(), &hostPath) != 0) return;
  const HostEntry entry = lookUp(hostPath);
  if (!entry.exists || !entry.directory) return;
  std::string hostForm;
  if (!hasDrive(parameter) && parameter[0] != '\\') {
    // ".\x" and "..\x" are host paths already once "/" stands for "\".
    hostForm = (parameter[0] == '.' ? "" : "./") + parameter;
    for (char& c : hostForm)
      if (c == '\\') c = '/';
  } else {
    hostForm = entry.realPath;
  }
  hints->push_back(parameter + " is taken as a file pattern; to search the directory, give " + hostForm +
                   " or '" + parameter + "\\'");
}

// A "/" argument after any host reading: a path switch with its value in
// DOS form, any other switch as its first word.
std::string switchParameter(const std::string& argument) {
  if (!isPathSwitch(argument) || argument.size() <= 3) return firstWord(argument);
  return argument.substr(0, 3) + valueDosForm(argument.substr(3));
}

// A word that the run only names in a message, carried whole by the
// command line: its controls and blanks escaped as a presented name has
// them, every other byte as typed.
std::string namedAsTyped(const std::string& word) {
  std::string out;
  for (char c : host::withControlsEscaped(word)) out += c == ' ' ? std::string("~20") : std::string(1, c);
  return out;
}

// A relative host path as a DOS path of the same elements, "/" kept: each
// element presented, so that the run looks for exactly the host names that
// were typed.
std::string hostPathAsTyped(const std::string& path) {
  std::string out;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t end = std::min(path.find('/', pos), path.size());
    out += host::presentedName(path.substr(pos, end - pos));
    if (end < path.size()) out += '/';
    pos = end + 1;
  }
  return out;
}

// A word that the host may read as a name in the current directory: no
// separator, no drive and no wildcard in it.
bool isBareWord(const std::string& argument) {
  return argument.find_first_of("/\\*?") == std::string::npos && !hasDrive(argument);
}

// A DOS file spec over the current directory. One that begins with "-"
// (given after "--") is put below the current directory's DOS form, which
// means the same search, so that the run does not take it for an option.
std::string searchSpec(const std::string& argument, const LookUp& lookUp) {
  const std::string form = fileSpecDosForm(argument);
  if (form[0] != '-') return form;
  const HostEntry here = lookUp("./");
  std::string directory = here.exists ? host::toDos(here.realPath) : ".";
  if (directory.back() != '\\') directory += '\\';
  return directory + form;
}

// The first parameter: a host path, a switch or a DOS file spec. `namesFile`
// is set for a host path that names a file, which is checked alone.
std::string firstParameter(const std::string& argument, const LookUp& lookUp, std::vector<std::string>* hints,
                           bool* namesFile) {
  // The host's names for the current and the parent directory, never the
  // DOS patterns "*." and "*..".
  if (argument == "." || argument == "..") return firstParameter(argument + "/", lookUp, hints, namesFile);
  if (isKnownSwitch(argument)) {
    const HostEntry entry = lookUp(argument);
    if (entry.exists)
      hints->push_back(argument + " is taken as the switch /" + keyOf(argument) + "; to search " +
                       entry.realPath + ", give /" + argument);
    return switchParameter(argument);
  }
  const bool hostPath = argument.find('/') != std::string::npos;
  if (hostPath || isBareWord(argument)) {
    const HostEntry entry = lookUp(argument);
    if (entry.exists) {
      *namesFile = !entry.directory;
      return hostPathDosForm(entry);
    }
  }
  // A relative host path that names nothing is the search root that the
  // run cannot find (213), named as typed; never a pattern over the
  // current tree. A "\" in it is a byte of a host name there.
  if (hostPath && argument[0] != '/' && !hasDrive(argument))
    return hostPathAsTyped(argument[0] == '-' ? "./" + argument : argument) + "\\";
  if (hostPath) hints->push_back(argument + " names no host file or directory; it is read as a DOS parameter");
  hintAtDirectory(argument, lookUp, hints);
  return argument[0] == '/' ? switchParameter(argument) : searchSpec(argument, lookUp);
}

// A word after the first that is no switch: the run refuses it by name. One
// that begins with "-" (given after "--") is named as a path, so that the
// run does not take it for an option.
std::string secondSearchParameter(const std::string& argument) {
  return namedAsTyped(argument[0] == '-' ? "./" + argument : argument);
}

// The reading so far: what the host options change.
struct Progress {
  Reading reading;                  // what the run is handed
  std::vector<std::string> typed;   // each DOS parameter as typed, beside its DOS form
};

// What reading does after a host option.
enum class Then { readOn, stop };

// A word the run refuses as an unknown switch, in its place among the
// switches.
void handToRunAsRefused(const std::string& argument, Progress& progress) {
  progress.reading.dosParameters.push_back(namedAsTyped(argument));
  progress.typed.push_back(argument);
}

Then giveHelp(const std::string&, const std::string*, Progress& progress) {
  progress.reading.outcome = Outcome::help;
  return Then::stop;
}

Then giveVersion(const std::string&, const std::string*, Progress& progress) {
  progress.reading.outcome = Outcome::version;
  return Then::stop;
}

Then askForQuiet(const std::string&, const std::string*, Progress& progress) {
  progress.reading.quiet = true;
  return Then::readOn;
}

Then askForHostList(const std::string& argument, const std::string* file, Progress& progress) {
  if (file != nullptr && !file->empty()) {
    progress.reading.hostList = *file;
    return Then::readOn;
  }
  handToRunAsRefused(argument, progress);
  progress.reading.hints.push_back(argument + " names no file: give --host-list=FILE or --host-list FILE");
  return Then::readOn;
}

// How a host option takes its value.
enum class Value {
  none,       // it takes none
  joined,     // the rest of the word, after the "=" that ends the name
  nextWord,   // the next word, whatever it is
};

// The host's own options, the GNU way.
struct HostOption {
  const char* name;   // as typed, its "=" included where the value is joined
  Value value;        // how it takes its value
  Then (*apply)(const std::string& argument, const std::string* value, Progress& progress);   // what it
                      // does; `value` is null where a next word was wanted and there is none
};

constexpr HostOption kHostOptions[] = {
    {"--help", Value::none, giveHelp},
    {"--version", Value::none, giveVersion},
    {"--host-list=", Value::joined, askForHostList},
    {"--host-list", Value::nextWord, askForHostList},
    {"--quiet", Value::none, askForQuiet},
    {"-q", Value::none, askForQuiet},
};

const HostOption* hostOptionOf(const std::string& argument) {
  for (const HostOption& option : kHostOptions) {
    const bool named = option.value == Value::joined
                           ? argument.compare(0, std::strlen(option.name), option.name) == 0
                           : argument == option.name;
    if (named) return &option;
  }
  return nullptr;
}

// A word before "--" that begins with "-" and is no host option; one that
// is a switch typed with "-" for "/" is named in its right form.
void refuseUnknownOption(const std::string& argument, Progress& progress) {
  handToRunAsRefused(argument, progress);
  const std::string asSwitch = "/" + argument.substr(1);
  progress.reading.hints.push_back(
      argument + " is no option of veldin: VELDIN's switches begin with / (" +
      (isKnownSwitch(asSwitch) ? "give " + asSwitch : std::string("veldin /h lists them")) +
      "); its host options are --help, --version, --quiet (-q) and --host-list=FILE");
}

// Reads the word at args[*next], one that begins with "-" before "--": a
// host option with its value, or a refused one. Moves *next past the words
// it took.
Then readHostOption(const std::vector<std::string>& args, size_t* next, Progress& progress) {
  const std::string& argument = args[(*next)++];
  const HostOption* option = hostOptionOf(argument);
  if (option == nullptr) {
    refuseUnknownOption(argument, progress);
    return Then::readOn;
  }
  switch (option->value) {
    case Value::none:
      return option->apply(argument, nullptr, progress);
    case Value::joined: {
      const std::string value = argument.substr(std::strlen(option->name));
      return option->apply(argument, &value, progress);
    }
    case Value::nextWord:
      if (*next == args.size()) return option->apply(argument, nullptr, progress);
      return option->apply(argument, &args[(*next)++], progress);
  }
  return Then::readOn;
}

// Puts the parameter at `at` first, the rest in their order.
void moveToFront(std::vector<std::string>* parameters, size_t at) {
  std::rotate(parameters->begin(), parameters->begin() + static_cast<std::ptrdiff_t>(at),
              parameters->begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

}  // namespace

HostEntry lookUpOnHost(const std::string& typed) {
  HostEntry entry;
  struct stat st;
  if (typed.empty() || stat(typed.c_str(), &st) != 0) return entry;
  entry.exists = true;
  entry.directory = S_ISDIR(st.st_mode);
  char resolved[PATH_MAX];
  // A link as the last element is followed as well: the checker never
  // follows one, so a file named by its link would never be examined.
  if (realpath(typed.c_str(), resolved) != nullptr) {
    entry.realPath = resolved;
    return entry;
  }
  if (entry.directory) {
    entry.realPath = typed;
    return entry;
  }
  const size_t slash = typed.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : typed.substr(0, slash);
  const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
  entry.realPath = realpath(dir.c_str(), resolved) == nullptr ? typed
                   : std::string(resolved) + (std::strcmp(resolved, "/") == 0 ? "" : "/") + name;
  return entry;
}

Reading readArguments(const std::vector<std::string>& args, const LookUp& lookUp, size_t tailCapacity) {
  Progress progress;
  Reading& reading = progress.reading;
  std::vector<std::string>& typed = progress.typed;
  bool hostOptionsEnded = false;
  bool namesFile = false;
  // Where the first parameter went among the DOS parameters, once read
  // (args.size() until then); refused options typed before it stand before
  // it.
  size_t firstAt = args.size();
  for (size_t next = 0; next < args.size();) {
    const std::string& arg = args[next];
    if (!hostOptionsEnded && arg == "--") {
      hostOptionsEnded = true;
      ++next;
      continue;
    }
    if (!hostOptionsEnded && !arg.empty() && arg[0] == '-') {
      if (readHostOption(args, &next, progress) == Then::stop) break;
      continue;
    }
    ++next;
    if (arg.empty()) continue;
    if (firstAt == args.size()) {
      firstAt = reading.dosParameters.size();
      reading.dosParameters.push_back(firstParameter(arg, lookUp, &reading.hints, &namesFile));
    } else if (arg[0] == '/') {
      reading.dosParameters.push_back(switchParameter(arg));
      if (!isKnownSwitch(arg) && lookUp(arg).exists)
        reading.hints.push_back("only the first parameter names what to search (quote a pattern, '*.txt', so that "
                                "the shell leaves it whole); " + arg + " is read as a switch");
    } else {
      reading.dosParameters.push_back(secondSearchParameter(arg));
    }
    typed.push_back(arg);
  }
  if (reading.outcome != Outcome::run) return reading;
  // The run reads its first word as what to search; a switch first is no
  // search, and where it stands decides nothing.
  if (firstAt < reading.dosParameters.size() && reading.dosParameters[firstAt][0] != '/') {
    moveToFront(&reading.dosParameters, firstAt);
    moveToFront(&typed, firstAt);
  }

  // A path value cut at the end of the command line would name another file.
  bool help = false;
  for (const std::string& parameter : reading.dosParameters) help = help || isHelpSwitch(parameter);
  // A file is checked alone, whatever switch came after it.
  const std::string checkAlone = namesFile ? "/rs-" : "";
  const size_t room = tailCapacity - (checkAlone.empty() ? 0 : checkAlone.size() + 1);
  std::vector<std::string> kept;
  size_t length = 0;
  for (size_t i = 0; i < reading.dosParameters.size(); ++i) {
    const std::string& parameter = reading.dosParameters[i];
    const size_t end = length + (kept.empty() ? 0 : 1) + parameter.size();
    if (end > room && isPathSwitch(parameter)) {
      reading.refused.push_back(typed[i]);
      continue;
    }
    length = end;
    kept.push_back(parameter);
  }
  if (!checkAlone.empty()) kept.push_back(checkAlone);
  reading.dosParameters = kept;
  if (!reading.refused.empty() && !help) reading.outcome = Outcome::refuse;
  return reading;
}

}  // namespace hostargs
