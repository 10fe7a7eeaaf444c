// Running the built programs over temporary trees: a pseudo-terminal or
// pipes for the child, its output and exit status, and files that the file
// system really stores in pieces.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Directory holding veldin, cmdproc and chkdsk.com.
std::string binDir();
std::string program(const std::string& name);

// A directory made with mkdtemp and removed, with all it holds, at the end.
// Its path is the real one, links resolved, as the programs' current
// directory reads.
class TempDir {
 public:
  // Made in `base`, or in $TMPDIR (else /tmp) when `base` is empty.
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The host path /a/b as the DOS view shows it: C:\a\b.
std::string dosPath(const std::string& hostPath);

// The environment handed to a child, each entry "NAME=value".
using Environment = std::vector<std::string>;
// PATH with the usual host directories, COMSPEC naming the companion
// interpreter, a plain locale.
Environment standardEnvironment();
Environment withVariable(Environment env, const std::string& name, const std::string& value);

// In a forked child: changes to `cwd` and replaces the process with `prog`,
// every signal at its default and none blocked, as a fresh shell would.
[[noreturn]] void execChild(const std::string& prog, const std::vector<std::string>& args,
                            const Environment& env, const std::string& cwd);

struct RunResult {
  std::string output;   // everything written to standard output (and, on a
                        // terminal, standard error)
  std::string errors;   // standard error, when it was a pipe of its own
  int status = -1;      // exit status, or -1 when the child did not end normally
  int signal = 0;       // the signal that ended the child, 0 when it ended by itself
};

// Runs `prog` on a fresh pseudo-terminal in `cwd` and collects what it
// writes until it ends. The terminal passes bytes through unchanged. The
// standard handles in `closedHandles` are closed when it starts.
RunResult runOnTerminal(const std::string& prog, const std::vector<std::string>& args,
                        const Environment& env, const std::string& cwd,
                        const std::vector<int>& closedHandles = {});

// Runs `prog` on a fresh pseudo-terminal set as a shell leaves it: lines
// read whole and echoed, and the output processing that shows LF as CR LF
// (OPOST, ONLCR), so that `output` holds the bytes a screen is given. Each
// time the output shows `keyPrompt` (when not empty) and the terminal
// awaits a single key, Enter is typed.
RunResult runOnCookedTerminal(const std::string& prog, const std::vector<std::string>& args,
                              const Environment& env, const std::string& cwd,
                              const std::string& keyPrompt = "");

// Runs `prog` as runOnTerminal does and, as soon as its output holds
// `marker`, types Ctrl-C on the terminal, which sends the break to every
// process of the run.
RunResult runOnTerminalWithBreak(const std::string& prog, const std::vector<std::string>& args,
                                 const Environment& env, const std::string& cwd,
                                 const std::string& marker);

// Runs `prog` with standard output sent to the file `outFile` (created, or
// added to with `append`, as ">>" does) and standard error to a pipe. The
// output is what the file holds at the end, if it is still there.
RunResult runToFile(const std::string& prog, const std::vector<std::string>& args,
                    const Environment& env, const std::string& cwd, const std::string& outFile,
                    bool append = false);

// Runs `prog` with standard output and standard error on pipes, standard
// input on the null device; the standard handles in `closedHandles` are
// closed instead.
RunResult runPiped(const std::string& prog, const std::vector<std::string>& args,
                   const Environment& env, const std::string& cwd,
                   const std::vector<int>& closedHandles = {});

// Output split into lines at LF, a CR before it dropped, so that the
// programs' LF lines and DOS text's CR LF lines split alike (a trailing
// part without a line end is kept).
std::vector<std::string> lines(const std::string& text);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
void makeDir(const std::string& path);

// Writes the files alternately in chunks of `chunk` bytes, syncing every
// chunk, so each is laid down in pieces between the other's. Every file's
// content is distinct.
void writeInterleaved(const std::vector<std::string>& paths, int chunks, size_t chunk);

// Physically separate pieces of a file from its extent map, or nothing when
// the file system gives no extent map (the reason in `why`).
std::optional<unsigned> extentPieces(const std::string& path, std::string* why);

// A fragmented-file line of the checker: its second character is ':'.
bool isFileLine(const std::string& line);

// The checker's line for a fragmented file whose path needs no presenting,
// with the pieces its extent map shows.
std::string fileLine(const std::string& hostPath);

// Writes the files interleaved, with more chunks on each try, until every
// one of them is stored in more than one piece. Empty when that is done,
// else why this file system cannot show it (no extent map, or it kept the
// files contiguous all the same).
std::string makeFragmented(const std::vector<std::string>& paths);

// The text with every bell (BEL, 7) taken out; a bell is how the programs
// sound their tone on a terminal.
std::string withoutBells(const std::string& text);

// The text without the lines of the volume figures, which change as the
// disk does; the other lines end in LF.
std::string withoutVolumeFigures(const std::string& text);

// Names of the entries of a host directory, sorted, "." and ".." left out.
std::vector<std::string> entries(const std::string& dir);

// The path of strace, or empty where it is not installed.
std::string straceProgram();

// The extent count that filefrag reports, when filefrag is installed.
std::optional<unsigned> filefragCount(const std::string& path);

// Every entry below `root` with its size, mode and content digest, so that
// a run that created or changed anything shows as a difference.
std::vector<std::pair<std::string, std::string>> snapshot(const std::string& root);

}  // namespace e2e
