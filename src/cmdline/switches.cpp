// The switch parser: one "/" argument sets one setting.
#include "cmdline/settings.h"
#include "run/console.h"

namespace {

// A flag switch is on unless its sign says "-".
bool onUnlessMinus(char sign) { return sign != '-'; }

// "ow" is the one flag that only "+" turns on.
bool onOnlyIfPlus(char sign) { return sign == '+'; }

}  // namespace

void parseSwitch(const LineText& argument) {
  // Key: characters 2 and 3. Sign: character 4. Value: 4 to the end.
  Text<2> key;
  key.assign(argument.bytes + (argument.length >= 1 ? 1 : 0),
             argument.length >= 1 ? argument.length - 1u : 0u);
  const char sign = argument.at(4);
  PathText value;
  if (argument.length >= 4) value.assign(argument.bytes + 3, argument.length - 3u);

  if (key.equals("rs")) {
    settings.recurse = onUnlessMinus(sign);
  } else if (key.equals("ck")) {
    settings.runBatch = onUnlessMinus(sign);
  } else if (key.equals("fc")) {
    settings.countFiles = onUnlessMinus(sign);
  } else if (key.equals("ow")) {
    settings.overwrite = onOnlyIfPlus(sign);
  } else if (key.equals("ls")) {
    settings.listName = value;
  } else if (key.equals("fo")) {
    settings.keepBatchAs = value;
  } else if (key.equals("co")) {
    settings.keepListingAs = value;
  } else if (key.equals("po")) {
    settings.workDir = value;
  } else if (key.equals("h")) {
    settings.shortHelp = true;
  } else if (key.equals("hh")) {
    settings.longHelp = true;
  } else {
    reportUnknownSwitch(argument);
  }
}

void reportUnknownSwitch(const LineText& argument) {
  LineText message;
  message.add("unknown switch ").add(argument);
  reportError(kErrUnknownSwitch, message);
}
