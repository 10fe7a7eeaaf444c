// The world's stand-ins for the system's programs: a command interpreter
// that carries out a command file's lines and a disk checker that reports
// the files the world stores in pieces.
#include <string>
#include <vector>

#include "pattern.h"
#include "world.h"

namespace world {
namespace {

// Builds small programs as callables that a World runs with a command tail and that return an exit
// word. The command interpreter reads a batch file, cuts it into lines and passes each through
// redirection to a built-in command, a nested batch file or a child program. The disk checker asks
// the World for space and matching files and writes a report. Both write through childWrite, so
// their output follows whatever redirection is in force.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::vector<std::string> batchLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    // Ctrl-Z ends the text as in DOS; what was gathered of the line before it is still kept below.
    if (c == '\x1A') break;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The program file an external command names: as given when it holds a
// path, else from the current directory, then along PATH; with no
// extension, .COM, .EXE and .BAT are tried in turn.
std::string findCommand(const World& world, const std::string& word) {
  std::vector<std::string> dirs;
  if (word.find_first_of("\\:") != std::string::npos) {
    dirs.push_back("");
  } else {
    dirs.push_back("");
    std::string path = world.getEnv("PATH");
    size_t start = 0;
    while (start < path.size()) {
      size_t end = path.find(';', start);
      if (end == std::string::npos) end = path.size();
      std::string dir = path.substr(start, end - start);
      // An empty element between two semicolons stands for the root of the current drive:
      // "C:\DOS;;D:" gives "C:\DOS\", "\" and "D:".
      if (dir.empty()) dir = "\\";
      else if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
      dirs.push_back(dir);
      start = end + 1;
    }
  }
  // With no separator find_last_of gives npos, and adding 1 wraps to 0, so the whole word is
  // searched. Dots in the directory part, as in "..\TOOL", do not count as an extension.
  bool hasExtension = word.find('.', word.find_last_of("\\:") + 1) != std::string::npos;
  std::vector<std::string> names;
  if (hasExtension) names.push_back(word);
  else names = {word + ".COM", word + ".EXE", word + ".BAT"};
  // Directories form the outer loop, so TOOL.BAT in the current directory is found before TOOL.COM
  // along PATH.
  for (const std::string& dir : dirs)
    for (const std::string& name : names)
      if (world.isFile(dir + name)) return dir + name;
  return "";
}

// Nested batch files run on the same Batch, so they share echoOn with the file that called them.
// Lines are not echoed in either state; echoOn only decides the answer to a bare ECHO.
struct Batch {
  World& world;
  bool echoOn = true;

  void runFile(const std::string& file);
  void runLine(const std::string& line);
  void runCommand(const std::string& command);
};

// The whole text is read before the first line runs, so a command that rewrites or erases the
// batch file does not change the lines still to come. When a nested file ends, its caller goes on
// with the next line.
void Batch::runFile(const std::string& file) {
  std::string text;
  if (world.readFile(file, &text) != dos::kOk) {
    world.childWrite("Batch file missing\r\n");
    return;
  }
  for (const std::string& line : batchLines(text)) runLine(line);
}

// Carries out one line, its standard output sent where a " > " or " >> "
// says.
void Batch::runLine(const std::string& raw) {
  std::string line = trimmed(raw);
  if (!line.empty() && line[0] == '@') line = trimmed(line.substr(1));
  size_t redirect = line.find('>');
  if (redirect == std::string::npos) {
    runCommand(line);
    return;
  }
  // For "ECHO A >> LOG.TXT" append is true, the file is "LOG.TXT" and the command "ECHO A".
  // Everything after the sign is taken as the file name.
  bool append = line.compare(redirect, 2, ">>") == 0;
  std::string file = trimmed(line.substr(redirect + (append ? 2 : 1)));
  std::string command = trimmed(line.substr(0, redirect));
  if (world.withStdOutTo(file, append, [&] { runCommand(command); }) != dos::kOk)
    world.childWrite("File creation error\r\n");
}

void Batch::runCommand(const std::string& command) {
  if (command.empty()) return;
  // The dot ends the word too, so that "ECHO." is seen as ECHO with the rest "."; an external name
  // is cut again below, at the blank only, to keep its extension.
  size_t wordEnd = command.find_first_of(" .");
  std::string word = upperName(command.substr(0, wordEnd));
  std::string rest = wordEnd == std::string::npos ? "" : command.substr(wordEnd);
  if (word == "REM") return;
  if (word == "ECHO") {
    if (rest == ".") {
      world.childWrite("\r\n");
    } else if (upperName(trimmed(rest)) == "OFF" || upperName(trimmed(rest)) == "ON") {
      echoOn = upperName(trimmed(rest)) == "ON";
    } else if (trimmed(rest).empty()) {
      world.childWrite(echoOn ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else {
      // Only the one separator is dropped, so further leading blanks are written as they stand.
      world.childWrite(rest.substr(1) + "\r\n");
    }
    return;
  }
  size_t nameEnd = command.find(' ');
  std::string name = command.substr(0, nameEnd);
  std::string tail = nameEnd == std::string::npos ? "" : command.substr(nameEnd);
  std::string program = findCommand(world, name);
  if (program.empty()) {
    world.childWrite("Bad command or file name\r\n");
    return;
  }
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  if (program.size() > 4 && upperName(program.substr(program.size() - 4)) == ".BAT") {
    runFile(program);
    return;
  }
  uint16_t exitWord = 0;
  world.childExecute(program, tail, &exitWord);
}

// The drive a checker's argument names: its letter, or the current drive.
char driveOf(const World& world, const std::string& argument) {
  return argument.size() >= 2 && argument[1] == ':' ? argument[0] : world.currentDrive();
}

std::string padded(size_t number, size_t width) {
  std::string text = std::to_string(number);
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

// The exit word is captured by value, so the returned program stays usable after this call. It is
// returned whatever the batch's commands did, and also when the tail has no /C.
Program commandInterpreter(uint16_t exitWord) {
  return [exitWord](World& world, const std::string& tail) -> uint16_t {
    std::string rest = trimmed(tail);
    if (upperName(rest.substr(0, 2)) == "/C") {
      Batch batch{world};
      batch.runFile(trimmed(rest.substr(2)));
    }
    return exitWord;
  };
}

Program diskChecker(uint16_t exitWord) {
  return [exitWord](World& world, const std::string& tail) -> uint16_t {
    std::string argument = trimmed(tail);
    size_t total = 0, used = 0;
    if (world.diskSpace(driveOf(world, argument), &total, &used) != dos::kOk) {
      world.childWrite("Invalid drive\r\n");
      // High byte 0 is a normal end, low byte FF is errorlevel 255.
      return 0x00FF;
    }
    world.childWrite("\r\n" + padded(total, 12) + " bytes total disk space\r\n" +
                     padded(used, 12) + " bytes in user files\r\n" +
                     padded(total - used, 12) + " bytes available on disk\r\n\r\n");
    // An argument such as "D:" or "C:\WORK\" names no files, so the report stops after the space
    // figures.
    bool namesFiles = !argument.empty() && argument.back() != '\\' && argument.back() != ':';
    if (!namesFiles) return exitWord;

    std::vector<std::string> files;
    if (world.matchingFiles(argument, &files) != dos::kOk) {
      world.childWrite("Invalid path\r\n");
      return 0x00FF;
    }
    bool anyFragmented = false;
    for (const std::string& file : files) {
      int pieces = world.pieces(file);
      if (pieces <= 1) continue;
      anyFragmented = true;
      world.childWrite(file + "    Contains " + std::to_string(pieces) +
                       " non-contiguous blocks\r\n");
    }
    // Also written when the pattern matched no file.
    if (!anyFragmented) world.childWrite("All specified file(s) are contiguous\r\n");
    return exitWord;
  };
}

Program endsWith(uint16_t exitWord) {
  return [exitWord](World&, const std::string&) -> uint16_t { return exitWord; };
}

}  // namespace world
