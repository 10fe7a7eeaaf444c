// Running the built programs over temporary trees.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "../../tools/chkdsk/pieces.h"

namespace e2e {

namespace {

// A child that has not ended after this long is killed; the test then
// fails on its status.
constexpr int kRunSeconds = 120;

// The result points into `strings`, which must outlive it and stay unchanged meanwhile. The
// closing null is where execve stops reading, so an empty vector still gives a valid list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The monotonic clock keeps drain's deadline steady when the system time is set during a run.
double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Reads every descriptor until all reach their end or the deadline passes;
// `onOutput`, when given, is called after every read, and `onQuiet` each
// time nothing has come for a few milliseconds.
void drain(std::vector<std::pair<int, std::string*>> sources, pid_t child,
           const std::function<void()>& onOutput = {}, const std::function<void()>& onQuiet = {}) {
  constexpr int kQuietMs = 20;
  double deadline = now() + kRunSeconds;
  while (!sources.empty()) {
    // Rebuilt on every pass in the order of `sources`, so that index i means the same descriptor
    // in both.
    std::vector<pollfd> fds;
    for (auto& s : sources) fds.push_back({s.first, POLLIN, 0});
    int left = static_cast<int>((deadline - now()) * 1000);
    // Killing the child here makes waitFor report status -1 and signal 9. The descriptors still
    // open are closed after the loop.
    if (left <= 0) {
      kill(child, SIGKILL);
      break;
    }
    // With `onQuiet` the wait is cut into 20 ms slices so that silence gets noticed; without it
    // poll may sleep for all the time left. With 15 ms left, the wait is 15 ms either way.
    int ready = poll(fds.data(), fds.size(), onQuiet && left > kQuietMs ? kQuietMs : left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && onQuiet) onQuiet();
    if (ready <= 0) continue;
    // Going from the back, an erase at i moves only entries already handled, so the lower indexes
    // still match `fds`.
    for (size_t i = fds.size(); i-- > 0;) {
      // Accepts hang-up and error events as well as POLLIN, since the read that follows is what
      // finds the end of the stream.
      if (!fds[i].revents) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sources[i].second->append(buffer, static_cast<size_t>(got));
        // Called after the append, so the callback finds the new bytes already in the caller's
        // string.
        if (onOutput) onOutput();
      } else if (got == 0 || errno != EINTR) {
        // A pseudo-terminal reports EIO once the child side is closed.
        close(fds[i].fd);
        sources.erase(sources.begin() + static_cast<long>(i));
      }
    }
  }
  // Ended sources were closed and erased above, so this has work only after a timeout. Callers
  // hand their descriptors over and do not close them again.
  for (auto& s : sources) close(s.first);
}

// Waits for the child and records how it ended in `result`.
void waitFor(pid_t child, RunResult* result) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives status 3 and signal 0; a death by SIGTERM gives status -1 and signal 15.
  result->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The message takes its reason from errno, so this belongs directly after the call it judges,
// before another one can overwrite errno.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A terminal in raw mode, to which each caller adds what it needs.
termios rawMode() {
  termios mode;
  // cfmakeraw alters only certain flags and leaves the others as they were, so the structure has
  // to start from known values.
  std::memset(&mode, 0, sizeof mode);
  cfmakeraw(&mode);
  return mode;
}

// The child on a fresh 24x80 pseudo-terminal in `mode`, the standard
// handles in `closedHandles` closed; the terminal's master side in *master.
pid_t startOnTerminal(termios mode, const std::string& prog, const std::vector<std::string>& args,
                      const Environment& env, const std::string& cwd, int* master,
                      const std::vector<int>& closedHandles = {}) {
  winsize size{24, 80, 0, 0};
  // forkpty puts the child in a new session with the terminal as its controlling one and as
  // handles 0, 1 and 2. That is why an interrupt character written to the master can reach the
  // child as SIGINT.
  const pid_t child = forkpty(master, nullptr, &mode, &size);
  check(child >= 0, "forkpty");
  if (child == 0) {
    // Has to come after forkpty, which is what sets up the handles being closed.
    for (int handle : closedHandles) close(handle);
    execChild(prog, args, env, cwd);
  }
  return child;
}

}  // namespace

void execChild(const std::string& prog, const std::vector<std::string>& args,
               const Environment& env, const std::string& cwd) {
  std::vector<std::string> argv{prog};
  argv.insert(argv.end(), args.begin(), args.end());
  // A copy, because pointers() needs strings it may hand out as writable.
  std::vector<std::string> envv(env);
  // Status 126 means the directory could not be entered, 127 below that the program could not be
  // started. _exit leaves out the exit handlers and stdio buffers inherited from the test process,
  // which would otherwise run or be flushed twice.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // An ignored signal stays ignored across execve, and the blocked mask is inherited too, so both
  // are reset here.
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // execve returns only on failure. The two temporary pointer vectors last until the call is over.
  execve(prog.c_str(), pointers(argv).data(), pointers(envv).data());
  _exit(127);
}

std::string binDir() { return VELDIN_BIN_DIR; }
std::string program(const std::string& name) { return binDir() + "/" + name; }

TempDir::TempDir(const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  std::string parent = !base.empty() ? base : tmp && *tmp ? tmp : "/tmp";
  std::string pattern = parent + "/veldin-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the name actually made once this
  // returns.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  char* real = realpath(pattern.c_str(), nullptr);
  check(real != nullptr, "realpath");
  path_ = real;
  std::free(real);
}

TempDir::~TempDir() {
  std::function<void(const std::string&)> removeTree = [&](const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = dir + "/" + name;
        struct stat st;
        // lstat sees a link as a link: one that leads to a directory is unlinked, never entered,
        // so the removal cannot wander out of the tree.
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          removeTree(full);
        } else {
          unlink(full.c_str());
        }
      }
      closedir(d);
    }
    // rmdir takes only an empty directory, so it follows the removal of the contents. Errors are
    // passed over, as this runs in a destructor.
    rmdir(dir.c_str());
  };
  removeTree(path_);
}

std::string dosPath(const std::string& hostPath) {
  std::string out = "C:";
  for (char c : hostPath) out += c == '/' ? '\\' : c;
  // Applies only to an empty path; "/" has already become "C:\" in the loop.
  if (out == "C:") out += '\\';
  return out;
}

Environment standardEnvironment() {
  // Built from nothing rather than copied, so the variables of whoever runs the tests do not sway
  // the programs; the sanitizer options below are the exception.
  Environment env{"PATH=/usr/local/bin:/usr/bin:/bin", "COMSPEC=" + program("cmdproc"), "LANG=C", "LC_ALL=C",
                  "HOME=/tmp"};
  // Under a sanitizer the programs run stop at what it finds, as the tests
  // themselves do.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

Environment withVariable(Environment env, const std::string& name, const std::string& value) {
  // The "=" belongs to the prefix: setting PATH must not remove PATHEXT=... as well.
  std::string prefix = name + "=";
  env.erase(std::remove_if(env.begin(), env.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
            env.end());
  env.push_back(prefix + value);
  return env;
}

// Both output streams arrive mixed on the master side, so `errors` stays empty.
RunResult runOnTerminal(const std::string& prog, const std::vector<std::string>& args,
                        const Environment& env, const std::string& cwd,
                        const std::vector<int>& closedHandles) {
  int master = -1;
  const pid_t child = startOnTerminal(rawMode(), prog, args, env, cwd, &master, closedHandles);
  RunResult result;
  // Draining comes before waiting: a child with more output than the terminal buffers would block
  // on its write and never end.
  drain({{master, &result.output}}, child);
  waitFor(child, &result);
  return result;
}

RunResult runOnCookedTerminal(const std::string& prog, const std::vector<std::string>& args,
                              const Environment& env, const std::string& cwd, const std::string& keyPrompt) {
  termios cooked = rawMode();
  cooked.c_iflag |= ICRNL;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  // rawMode leaves the control characters without an interrupt key, so ISIG alone would not make
  // Ctrl-C work.
  cooked.c_cc[VINTR] = 0x03;
  int master = -1;
  const pid_t child = startOnTerminal(cooked, prog, args, env, cwd, &master);
  RunResult result;
  size_t keysTyped = 0;
  auto typeKeys = [&] {
    // An empty prompt would match at every position of the output.
    if (keyPrompt.empty()) return;
    // Counted afresh over the whole output, so a prompt split between two reads is still found.
    // With two prompts shown and one key typed, one more key is due.
    size_t shown = 0;
    for (size_t at = result.output.find(keyPrompt); at != std::string::npos;
         at = result.output.find(keyPrompt, at + 1))
      ++shown;
    termios now;
    // Typed only once the line discipline hands single keys over, so that
    // nothing is echoed onto the screen.
    while (keysTyped < shown && tcgetattr(master, &now) == 0 && !(now.c_lflag & ICANON)) {
      check(write(master, "\r", 1) == 1, "write a key");
      ++keysTyped;
    }
  };
  // The key wait may begin after the prompt's bytes have come: look again
  // while the program is quiet.
  drain({{master, &result.output}}, child, typeKeys, typeKeys);
  waitFor(child, &result);
  return result;
}

RunResult runOnTerminalWithBreak(const std::string& prog, const std::vector<std::string>& args,
                                 const Environment& env, const std::string& cwd,
                                 const std::string& marker) {
  termios raw = rawMode();
  // Ctrl-C raises the break; what was written before it is not thrown away.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = 0x03;
  int master = -1;
  const pid_t child = startOnTerminal(raw, prog, args, env, cwd, &master);
  RunResult result;
  // The callback runs after every read and the marker stays in the output, so this flag limits the
  // break to one. If the marker never appears, nothing is sent.
  bool sent = false;
  drain({{master, &result.output}}, child, [&] {
    if (sent || result.output.find(marker) == std::string::npos) return;
    sent = true;
    check(write(master, "\x03", 1) == 1, "write Ctrl-C");
  });
  waitFor(child, &result);
  return result;
}

RunResult runToFile(const std::string& prog, const std::vector<std::string>& args,
                    const Environment& env, const std::string& cwd, const std::string& outFile,
                    bool append) {
  int err[2];
  check(pipe(err) == 0, "pipe");
  pid_t child = fork();
  check(child >= 0, "fork");
  if (child == 0) {
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    int in = open("/dev/null", O_RDONLY);
    // Status 125 marks a failed set-up of the handles, apart from the 126 and 127 of execChild.
    if (out < 0 || in < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    close(err[0]);
    execChild(prog, args, env, cwd);
  }
  // While the parent holds a write end the pipe never reports its end, and drain would run on to
  // its deadline.
  close(err[1]);
  RunResult result;
  drain({{err[0], &result.errors}}, child);
  waitFor(child, &result);
  // The run may have moved or removed its own output file.
  if (access(outFile.c_str(), F_OK) == 0) result.output = readFile(outFile);
  return result;
}

RunResult runPiped(const std::string& prog, const std::vector<std::string>& args,
                   const Environment& env, const std::string& cwd,
                   const std::vector<int>& closedHandles) {
  int out[2], err[2];
  check(pipe(out) == 0 && pipe(err) == 0, "pipe");
  pid_t child = fork();
  check(child >= 0, "fork");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0) _exit(125);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // Done after the dup2 calls, which would open these handles again.
    for (int handle : closedHandles) close(handle);
    execChild(prog, args, env, cwd);
  }
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Both pipes are read together; reading one to its end first could leave the child blocked on
  // the other when that is full.
  drain({{out[0], &result.output}, {err[0], &result.errors}}, child);
  waitFor(child, &result);
  return result;
}

// "a\r\nb\n\nc" gives "a", "b", "" and "c". A final LF adds no empty line after it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    // The test `end > start` keeps an empty line from looking at a character before its own start.
    const size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
    out.push_back(text.substr(start, cut - start));
    start = end + 1;
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  check(fd >= 0, "open " + path);
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  close(fd);
  return out;
}

void writeFile(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "create " + path);
  // A short write counts as a failure too.
  check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
        "write " + path);
  close(fd);
}

void makeDir(const std::string& path) { check(mkdir(path.c_str(), 0755) == 0, "mkdir " + path); }

void writeInterleaved(const std::vector<std::string>& paths, int chunks, size_t chunk) {
  std::vector<int> fds;
  for (const std::string& p : paths) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "create " + p);
    fds.push_back(fd);
  }
  for (int c = 0; c < chunks; ++c) {
    for (size_t f = 0; f < fds.size(); ++f) {
      // The fill letter shifts with file and chunk: file 0 starts with 'a' then 'b', file 1 with
      // 'b' then 'c'. The path written at the front of the chunk is what tells the files apart.
      std::string data(chunk, static_cast<char>('a' + (f + c) % 26));
      std::snprintf(data.data(), chunk, "%s chunk %d\n", paths[f].c_str(), c);
      check(write(fds[f], data.data(), chunk) == static_cast<ssize_t>(chunk), "write");
      // Syncing makes the file system place this chunk before the next file's is written; with
      // delayed allocation it could otherwise gather a file's chunks into one run.
      check(fsync(fds[f]) == 0, "fsync");
    }
  }
  for (int fd : fds) close(fd);
}

std::optional<unsigned> extentPieces(const std::string& path, std::string* why) {
  // With O_NOFOLLOW a symbolic link makes the open fail, which throws; the empty result is kept
  // for a missing extent map.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  check(fd >= 0, "open " + path);
  constexpr unsigned kPage = 32;
  // Room for the request header and the 32 extents the kernel writes straight after it.
  std::vector<char> buffer(sizeof(fiemap) + kPage * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  chkdsk::PieceCount count;
  uint64_t start = 0;
  for (;;) {
    // The kernel writes its reply over the request, so the last round's values are cleared before
    // asking again.
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // Flushes the file first, so that data not yet given a place on disk shows in the map.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kPage;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      if (why) *why = std::string("no extent map: ") + std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (map->fm_mapped_extents == 0) break;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      chkdsk::addExtent(count, {e.fe_logical, e.fe_physical, e.fe_length});
      // The next request begins where this extent ends: one at 8192 of length 4096 moves `start`
      // to 12288. `count` is kept across requests, so files with more than 32 extents are counted
      // whole.
      start = e.fe_logical + e.fe_length;
      last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
    }
    if (last) break;
  }
  close(fd);
  return count.pieces;
}

bool isFileLine(const std::string& line) { return line.size() >= 2 && line[1] == ':'; }

std::string fileLine(const std::string& hostPath) {
  std::string why;
  // Without an extent map the line reads 0 blocks; `why` is dropped.
  const unsigned pieces = extentPieces(hostPath, &why).value_or(0);
  return dosPath(hostPath) + "    Contains " + std::to_string(pieces) + " non-contiguous blocks";
}

std::string makeFragmented(const std::vector<std::string>& paths) {
  // At 4096 bytes a chunk, the files grow from 32768 to 65536 to 131072 bytes, each try rewriting
  // them from the start.
  for (int chunks : {8, 16, 32}) {
    writeInterleaved(paths, chunks, 4096);
    bool all = true;
    for (const std::string& p : paths) {
      std::string why;
      std::optional<unsigned> pieces = extentPieces(p, &why);
      // A missing extent map ends the tries at once, since longer files would not bring one.
      if (!pieces) return why;
      all = all && *pieces > 1;
    }
    if (all) return "";
  }
  return "the file system keeps files written alternately in synced chunks contiguous";
}

std::string withoutBells(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\a') out += c;
  return out;
}

std::string withoutVolumeFigures(const std::string& text) {
  std::string out;
  // Going through lines() turns CR LF into LF and gives a last line without an end one of its own.
  for (const std::string& line : lines(text))
    if (line.find(" available ") == std::string::npos && line.find(" in use") == std::string::npos)
      out += line + "\n";
  return out;
}

std::string straceProgram() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/strace";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  check(d != nullptr, "opendir " + dir);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order, and callers compare the result with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<unsigned> filefragCount(const std::string& path) {
  const char* candidates[] = {"/usr/sbin/filefrag", "/sbin/filefrag", "/usr/bin/filefrag"};
  const char* tool = nullptr;
  // There is no break, so the last candidate that can be run wins.
  for (const char* c : candidates)
    if (access(c, X_OK) == 0) tool = c;
  if (!tool) return std::nullopt;
  // Runs in "/", so `path` should be absolute. The C locale keeps the wording that is parsed
  // below.
  RunResult r = runPiped(tool, {path}, {"PATH=/usr/sbin:/usr/bin:/bin", "LC_ALL=C"}, "/");
  // "NAME: N extents found" (or "1 extent found").
  size_t colon = r.output.rfind(": ");
  if (r.status != 0 || colon == std::string::npos) return std::nullopt;
  // Starting after the last ": " keeps a name that holds the same two characters from being read
  // as the count; strtoul stops at the space after the number.
  return static_cast<unsigned>(std::strtoul(r.output.c_str() + colon + 2, nullptr, 10));
}

std::vector<std::pair<std::string, std::string>> snapshot(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> out;
  std::function<void(const std::string&, const std::string&)> visit =
      [&](const std::string& dir, const std::string& rel) {
        DIR* d = opendir(dir.c_str());
        // A directory that cannot be opened adds nothing below its own entry, and the walk goes
        // on.
        if (!d) return;
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
          std::string name = e->d_name;
          if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
          std::string full = dir + "/" + name;
          struct stat st;
          // lstat records a link itself and does not follow it, so a link back up the tree cannot
          // cause an endless walk.
          if (lstat(full.c_str(), &st) != 0) continue;
          std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                              " " + std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec);
          // Only regular files are read; opening a FIFO here could block. std::hash is sure to
          // repeat its values only within one run of a program, so compare snapshots taken by the
          // same process.
          if (S_ISREG(st.st_mode)) facts += " " + std::to_string(std::hash<std::string>{}(readFile(full)));
          // `rel` starts empty, so names read "/tree/x" from the root down, and a directory comes
          // just before its contents.
          out.push_back({rel + "/" + name, facts});
          if (S_ISDIR(st.st_mode)) visit(full, rel + "/" + name);
        }
      };
  visit(root, "");
  return out;
}

}  // namespace e2e
