// Runs made comparable: their work files' names and volume figures out.
#include "seenrun.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {

namespace {

// The name that follows `start` on the line, up to its two blanks.
std::string nameAfter(const std::string& text, const std::string& start) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  // Without a closing "  (" the count runs past the end, and substr then gives all the rest of the
  // text.
  return text.substr(from, text.find("  (", from) - from);
}

std::string listingName(const std::string& commandFileText) {
  return nameAfter(commandFileText, std::string("echo") + std::string(13, ' '));
}

}  // namespace

void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  // An empty `from`, as nameAfter gives when it finds no name, would match at every position and
  // the loop would never end.
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

std::string listingOf(const std::string& commandFile) {
  // Drops a drive and its colon: "X:\tmp\a" becomes "/tmp/a". A command file naming no listing
  // makes substr throw.
  std::string path = listingName(readFile(commandFile)).substr(2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

SeenRun normalized(SeenRun seen) {
  // Both names are taken before the loop, which overwrites them in the command file too.
  const std::string commandName = nameAfter(seen.commandFile, "echo VELDIN temp ");
  const std::string listing = listingName(seen.commandFile);
  for (std::string* text : {&seen.commandFile, &seen.listing, &seen.screen}) {
    replaceAll(text, commandName, "<command file>");
    replaceAll(text, listing, "<listing>");
  }
  seen.listing = withoutVolumeFigures(seen.listing);
  seen.screen = withoutVolumeFigures(seen.screen);
  return seen;
}

void expectSameRun(const SeenRun& one, const SeenRun& other, const std::string& what) {
  EXPECT_EQ(one.status, other.status) << what;
  EXPECT_EQ(one.commandFile, other.commandFile) << what;
  EXPECT_EQ(one.listing, other.listing) << what;
  EXPECT_EQ(one.screen, other.screen) << what;
}

}  // namespace e2e
