// Fuzz target: the switch parser. The input holds one argument per line,
// each handed to the parser with its "/" in front, in order; the settings,
// the screen and the error state must be what a plain model of the switch
// table gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "model_check.h"
#include "run/console.h"
#include "world/world.h"

namespace {

// Cuts the fuzz input into arguments and runs the same list twice, once through modelSwitch into a
// ModelSettings and once through parseSwitch inside an in-memory world. The lambda given to
// runFunction copies the parser's global results into locals, and the two sides are then compared
// one result at a time. A difference ends the process through expectEqual. Order matters, since a
// later switch overwrites an earlier one with the same key and error lines add up.
constexpr size_t kArgumentLimit = dos::kLineCapacity;

struct ModelSettings {
  bool recurse = true;
  bool runBatch = true;
  bool countFiles = true;
  bool overwrite = false;
  bool shortHelp = false;
  bool longHelp = false;
  std::string listName, keepBatchAs, keepListingAs, workDir;
  std::string screen;        // the error lines
  int exitStatus = 0;        // the last error's number
};

// Key: the second and third bytes; sign: the fourth; value: the fourth on.
void modelSwitch(ModelSettings& m, const std::string& argument) {
  // The "/" from argumentsOf keeps the argument from being empty, so substr(1, 2) cannot throw; a
  // bare "/" gives an empty key, which is unknown. "/h-" has the key "h-" and is unknown too,
  // while "/hhx" still counts as "hh".
  const std::string key = argument.substr(1, 2);
  const char sign = argument.size() >= 4 ? argument[3] : '\0';
  // A bare "/ls" stores an empty value and so clears the name an earlier "/lsA" set.
  const std::string value = argument.size() >= 4 ? argument.substr(3, dos::kPathCapacity) : "";
  // Only "-" turns this flag off, so "/rs" and "/rsx" both turn it on; "ow" is the reverse and
  // needs a "+".
  if (key == "rs") m.recurse = sign != '-';
  else if (key == "ck") m.runBatch = sign != '-';
  else if (key == "fc") m.countFiles = sign != '-';
  else if (key == "ow") m.overwrite = sign == '+';
  else if (key == "ls") m.listName = value;
  else if (key == "fo") m.keepBatchAs = value;
  else if (key == "co") m.keepListingAs = value;
  else if (key == "po") m.workDir = value;
  else if (key == "h") m.shortHelp = true;
  else if (key == "hh") m.longHelp = true;
  else {
    // The cut counts the 15 characters of "unknown switch " but not the "204 : " in front or the
    // line end.
    m.screen += "204 : " + ("unknown switch " + argument).substr(0, dos::kLineCapacity) + "\r\n";
    m.exitStatus = 204;
  }
}

std::string flags(bool recurse, bool runBatch, bool countFiles, bool overwrite, bool shortHelp, bool longHelp) {
  std::string out;
  for (bool flag : {recurse, runBatch, countFiles, overwrite, shortHelp, longHelp}) out += flag ? '1' : '0';
  return out;
}

std::vector<std::string> argumentsOf(const std::string& input) {
  std::vector<std::string> arguments;
  size_t pos = 0;
  // The <= lets an empty last line count: "ow+\n" gives "/ow+" and "/", and an empty input gives
  // just "/".
  while (pos <= input.size()) {
    const size_t end = std::min(input.find('\n', pos), input.size());
    arguments.push_back(("/" + input.substr(pos, end - pos)).substr(0, kArgumentLimit));
    pos = end + 1;
  }
  return arguments;
}

template <uint16_t N>
std::string text(const Text<N>& t) {
  return std::string(t.bytes, t.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = argumentsOf(input);
  ModelSettings expected;
  for (const std::string& argument : arguments) modelSwitch(expected, argument);

  world::World w;
  RunSettings got{};
  bool ok = false;
  uint16_t status = 0;
  const world::Outcome outcome = w.runFunction([&] {
    // The model starts from its defaults for each input, so the settings must be at theirs before
    // the first switch is parsed.
    setInitialValues();
    attachStdOut(stdOut);
    for (const std::string& argument : arguments) {
      LineText word;
      word.assign(argument.data(), argument.size());
      parseSwitch(word);
    }
    got = settings;
    ok = runOk;
    status = exitStatus;
  });
  // Compared first, because the copies are made only if the lambda runs to its end.
  fuzzcheck::expectEqual("the parser's end", input, outcome.exitStatus, -1);
  fuzzcheck::expectEqual("the flags", input,
                         flags(got.recurse, got.runBatch, got.countFiles, got.overwrite, got.shortHelp, got.longHelp),
                         flags(expected.recurse, expected.runBatch, expected.countFiles, expected.overwrite,
                               expected.shortHelp, expected.longHelp));
  fuzzcheck::expectEqual("/ls", input, text(got.listName), expected.listName);
  fuzzcheck::expectEqual("/fo", input, text(got.keepBatchAs), expected.keepBatchAs);
  fuzzcheck::expectEqual("/co", input, text(got.keepListingAs), expected.keepListingAs);
  fuzzcheck::expectEqual("/po", input, text(got.workDir), expected.workDir);
  fuzzcheck::expectEqual("the screen", input, w.console(), expected.screen);
  fuzzcheck::expectEqual("the exit status", input, status, expected.exitStatus);
  fuzzcheck::expectEqual("runOk", input, ok, expected.exitStatus == 0);
  // No switch in the model sets these two, so they must keep their initial values whatever the
  // arguments.
  fuzzcheck::expectEqual("the search root", input, text(got.searchRoot), ".");
  fuzzcheck::expectEqual("the file pattern", input, text(got.fileSpec), "*.*");
  return 0;
}
