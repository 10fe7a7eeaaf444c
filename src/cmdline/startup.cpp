// Start-up: the settings from their sources, then the checks before any work.
#include "child/child.h"
#include "cmdline/parameters.h"
#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"

void readLoggedDir() {
  char current[dos::kPathCapacity + 1] = {};
  const dos::DosError error = dos::getCurrentDir(current, sizeof current);
  if (error != dos::kOk) {
    // loggedDir stays empty: returning to it later changes nothing.
    LineText message;
    message.add("cannot find logged sub-dir - error ").addNumber(error);
    reportError(kErrLoggedDir, message);
    return;
  }
  settings.loggedDir.assign(current);
  // A first parameter without a directory part, such as "*.txt", keeps this root. After a failure
  // above, the root is still the "." from setInitialValues.
  settings.searchRoot.assign(settings.loggedDir);
}

namespace {

// Error 204 for a word after the first that would name a second search.
void reportSecondSearch(const LineText& word) {
  LineText message;
  message.add("word ").add(word).add(" after the first parameter - quote a pattern (veldin '*.jpg')"
                                     " or name one directory");
  reportError(kErrUnknownSwitch, message);
}

}  // namespace

void parseSwitches() {
  const uint16_t count = parameterCount();
  for (uint16_t n = 1; n <= count; ++n) {
    const LineText argument = parameter(n);
    if (argument.at(1) == '/')
      parseSwitch(argument);
    else if (beginsSwitch(argument.at(1)))
      reportUnknownSwitch(argument);
    else if (n > 1 && dos::kWordsAfterTheFirstAreRefused)
      reportSecondSearch(argument);
  }
}

void startUp() {
  setInitialValues();
  readLoggedDir();
  if (parameterCount() > 0) {
    FirstParameter first;
    first.assign(parameter(1));
    readFirstParameter(first);
    parseSwitches();
  }

  checkDirectories();
  if (settings.shortHelp || settings.longHelp || !runOk) return;

  prepareWorkFiles();
  guardOutputFiles();
  if (!runOk) return;

  makeHostList();
  verifyDisk();
}
