// VELDIN on a POSIX host: the host's own arguments are read, then the host
// backend starts and the run reads the DOS command line they give.
// Assumes the POSIX host backend is linked in.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "usage.h"
#include "dos_limits.h"
#include "platform/posix/host.h"
#include "run/console.h"
#include "run/runsequence.h"

namespace {

constexpr uint16_t kOpStackCheck = 0x0001;   // the stack's limit, checked at start

// As the run reports an error: the beep, then "number : text" on standard
// output.
void reportRefused(const std::string& argument) {
  dos::sound(3000);
  dos::delayMs(100);
  dos::noSound();
  const std::string line = "204 : unknown switch " + host::withControlsEscaped(argument) + dos::kUserLineEnd;
  ssize_t ignored = write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
  // A stack too small for a run would end it by a signal part way; it stops
  // as a walk deeper than the stack does, before anything is read or made.
  if (!host::stackHoldsRun()) runtimeStop(kStackOverflow, kSiteStart, kOpStackCheck);
  const hostargs::Reading reading = hostargs::readArguments(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), hostargs::lookUpOnHost,
      dos::kLineCapacity);
  // The usage is all that --help shows, whatever else was typed: no hint,
  // no check, nothing made.
  if (reading.outcome == hostargs::Outcome::help) {
    fputs(hostargs::usageText(), stdout);
    return fflush(stdout) == 0 ? 0 : 250;
  }
  for (const std::string& hint : reading.hints)
    fprintf(stderr, "veldin: %s\n", host::withControlsEscaped(hint).c_str());
  if (reading.outcome == hostargs::Outcome::version) {
    printf("veldin %s\n", VELDIN_VERSION);
    return 0;
  }
  for (const std::string& argument : reading.refused) reportRefused(argument);
  if (reading.outcome == hostargs::Outcome::refuse) return 204;

  std::vector<char*> dosArgv{argc > 0 ? argv[0] : nullptr};
  for (const std::string& parameter : reading.dosParameters) dosArgv.push_back(const_cast<char*>(parameter.c_str()));
  dosArgv.push_back(nullptr);
  host::start(static_cast<int>(dosArgv.size() - 1), dosArgv.data());
  if (!reading.hostList.empty()) host::askForHostList(reading.hostList);
  if (reading.quiet) host::askForQuietRun();
  runVeldin();
}
