// The companion interpreter's reading of one batch line: the "@" prefix,
// redirections, the command's name and tail, builtins, echo and "/c".
#include <gtest/gtest.h>

#include <string>

#include "../../tools/cmdproc/builtins.h"
#include "../../tools/cmdproc/lineparse.h"

namespace {

using cmdproc::RedirectKind;

// One line and the parts parseRedirections must split it into. No pointer may be null: the loop
// builds strings from them and dereferences inputFile.
struct RedirectCase {
  const char* line;
  // The line with each operator and its file name cut out and every other blank left in place, so
  // "sort <in >out" leaves "sort" and two blanks.
  const char* command;
  RedirectKind output;
  const char* outputFile;
  const char* inputFile;   // "" for none
};

TEST(CmdprocLine, RedirectionsAreCutOutWithTheirFileNames) {
  const RedirectCase cases[] = {
      // The command file's own three kinds of line.
      {"echo initialize C:\\W\\L.CHK > C:\\W\\L.CHK", "echo initialize C:\\W\\L.CHK ",
       RedirectKind::kOutput, "C:\\W\\L.CHK", ""},
      {"echo #1  C:\\W\\ >> C:\\W\\L.CHK", "echo #1  C:\\W\\ ", RedirectKind::kAppend,
       "C:\\W\\L.CHK", ""},
      {"chkdsk C:\\W\\*.* >> C:\\W\\L.CHK", "chkdsk C:\\W\\*.* ", RedirectKind::kAppend,
       "C:\\W\\L.CHK", ""},
      // ">>" is one operator, not two ">".
      {"echo a>>out", "echo a", RedirectKind::kAppend, "out", ""},
      {"echo a>out", "echo a", RedirectKind::kOutput, "out", ""},
      {"sort <in >out", "sort  ", RedirectKind::kOutput, "out", "in"},
      {"sort<in>>out", "sort", RedirectKind::kAppend, "out", "in"},
      // The last redirection of a handle decides; text after a file name stays.
      {"echo a > one >> two tail", "echo a   tail", RedirectKind::kAppend, "two", ""},
      {"> first echo x", " echo x", RedirectKind::kOutput, "first", ""},
      {"echo plain text", "echo plain text", RedirectKind::kNone, "", ""},
      // No % variable is expanded: the text reaches the command as written.
      {"echo %PATH% > %OUT%", "echo %PATH% ", RedirectKind::kOutput, "%OUT%", ""},
  };
  // A case such as "echo a > one >> two tail" leaves "echo a ", " " and " tail" once both
  // redirections are cut, hence three blanks before "tail"; the second operator then sets both the
  // kind and the file.
  for (const RedirectCase& c : cases) {
    cmdproc::ParsedLine parsed = cmdproc::parseRedirections(c.line);
    EXPECT_EQ(parsed.problem, "") << c.line;
    EXPECT_EQ(parsed.command, c.command) << c.line;
    EXPECT_EQ(parsed.output, c.output) << c.line;
    EXPECT_EQ(parsed.outputFile, c.outputFile) << c.line;
    // An empty inputFile has '\0' as its first character, so the table needs no separate flag:
    // "in" expects hasInput true, "" expects it false.
    EXPECT_EQ(parsed.hasInput, *c.inputFile != '\0') << c.line;
    EXPECT_EQ(parsed.inputFile, c.inputFile) << c.line;
  }
}

// A NUL byte is text like any other: neither an operator nor the line's end.
TEST(CmdprocLine, ANulByteIsText) {
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length; as a plain C string the line would end after
  // "echo a". The file name runs past its NUL up to the blank, and " tail" goes back to the
  // command.
  const cmdproc::ParsedLine within = cmdproc::parseRedirections("echo a\0b > out\0x tail"s);
  EXPECT_EQ(within.problem, "");
  EXPECT_EQ(within.command, "echo a\0b  tail"s);
  EXPECT_EQ(within.output, RedirectKind::kOutput);
  EXPECT_EQ(within.outputFile, "out\0x"s);
  // Here the NUL is the seventh and last byte, where code that trims or measures by terminator
  // would lose it.
  const cmdproc::ParsedLine last = cmdproc::parseRedirections("echo a\0"s);
  EXPECT_EQ(last.command, "echo a\0"s);
  EXPECT_EQ(last.output, RedirectKind::kNone);
}

// A redirection without a file name, one followed directly by another operator, and a pipe each
// set problem. Only its being non-empty is checked, so the wording may change.
TEST(CmdprocLine, LinesThatCannotBeCarriedOutSaySo) {
  const char* const lines[] = {"echo a >", "echo a >>   ", "sort <", "echo a > >b", "dir | more",
                               "echo a>|b"};
  for (const char* line : lines) {
    EXPECT_NE(cmdproc::parseRedirections(line).problem, "") << line;
  }
}

// Blanks and tabs are dropped before the "@" and after it, and also from a line without one. An
// "@" further along is ordinary text.
TEST(CmdprocLine, AtSignQuietsTheLine) {
  struct Case {
    const char* line;
    bool quiet;
    const char* text;
  };
  const Case cases[] = {
      {"@echo off", true, "echo off"},
      {"  @  echo off", true, "echo off"},
      {"echo @ home", false, "echo @ home"},
      {"\t rem x", false, "rem x"},
      {"", false, ""},
      {"@", true, ""},
  };
  for (const Case& c : cases) {
    cmdproc::LineStart start = cmdproc::splitQuietPrefix(c.line);
    EXPECT_EQ(start.quiet, c.quiet) << c.line;
    EXPECT_EQ(start.text, c.text) << c.line;
  }
}

// Nothing is lost in the split: name followed by tail gives the command back, including the blank
// between them and trailing ones.
TEST(CmdprocLine, CommandNameEndsAtTheFirstBlankAndTheTailKeepsIt) {
  cmdproc::CommandWords words = cmdproc::splitCommand("chkdsk C:\\W\\*.* ");
  EXPECT_EQ(words.name, "chkdsk");
  EXPECT_EQ(words.tail, " C:\\W\\*.* ");
  words = cmdproc::splitCommand("prog");
  EXPECT_EQ(words.name, "prog");
  EXPECT_EQ(words.tail, "");
}

TEST(CmdprocLine, BuiltinsAreKnownInAnyCaseUpToABlankOrDot) {
  struct Case {
    const char* command;
    const char* name;
    // With true, "Echo." is the builtin and the dot starts the rest. With false, a dot makes it
    // another name, so "chkdsk.com" is not the builtin chkdsk.
    bool dotEndsName;
    bool is;
    const char* rest;
  };
  const Case cases[] = {
      {"echo hello", "echo", true, true, " hello"},
      {"ECHO hello", "echo", true, true, " hello"},
      {"Echo.", "echo", true, true, "."},
      {"echo", "echo", true, true, ""},
      {"echo\tx", "echo", true, true, "\tx"},
      {"echoes", "echo", true, false, ""},
      {"ech", "echo", true, false, ""},
      {"rem > important", "rem", true, true, " > important"},
      {"remark", "rem", true, false, ""},
      {"chkdsk C:\\W\\*.* ", "chkdsk", false, true, " C:\\W\\*.* "},
      {"CHKDSK", "chkdsk", false, true, ""},
      {"chkdsk.com C:\\W\\*.*", "chkdsk", false, false, ""},
      {"chkdsk.bat", "chkdsk", false, false, ""},
      {"chkdskx", "chkdsk", false, false, ""},
  };
  for (const Case& c : cases) {
    std::string rest;
    EXPECT_EQ(cmdproc::isBuiltinCommand(c.command, c.name, c.dotEndsName, &rest), c.is)
        << c.command;
    // The rest is compared only after a match; what a failed match leaves in it is not fixed here.
    if (c.is) {
      EXPECT_EQ(rest, c.rest) << c.command;
    }
  }
}

// The words on and off switch only when they stand alone after a blank, in any case and with
// trailing blanks allowed. After a dot, or with more words behind them, they are text to write.
TEST(CmdprocLine, EchoWritesTextSwitchesOrTells) {
  using Kind = cmdproc::EchoRequest::Kind;
  struct Case {
    const char* rest;   // what follows "echo"
    Kind kind;
    // Compared for every kind, so a request that writes nothing must leave its text empty.
    const char* text;
  };
  const Case cases[] = {
      {" hello world", Kind::kWrite, "hello world"},
      // One separator goes; the blanks after it line names up on the screen.
      {"             C:\\W\\L.CHK  ()", Kind::kWrite, "            C:\\W\\L.CHK  ()"},
      {".", Kind::kWrite, ""},
      {".text", Kind::kWrite, "text"},
      {". off", Kind::kWrite, " off"},
      {" off", Kind::kOff, ""},
      {" OFF  ", Kind::kOff, ""},
      {" On", Kind::kOn, ""},
      {" off now", Kind::kWrite, "off now"},
      {"", Kind::kShowState, ""},
      {"   ", Kind::kShowState, ""},
  };
  for (const Case& c : cases) {
    cmdproc::EchoRequest request = cmdproc::readEcho(c.rest);
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(request.kind, c.kind) << "[" << c.rest << "]";
    EXPECT_EQ(request.text, c.text) << "[" << c.rest << "]";
  }
}

// The switch is taken in either case but needs a blank before the file name, and blanks after the
// name are dropped. A missing name, another switch and an empty tail all give "", so a caller
// cannot tell them apart by the result.
TEST(CmdprocLine, SlashCNamesTheBatchFile) {
  struct Case {
    const char* tail;
    const char* file;
  };
  const Case cases[] = {
      {" /c C:\\W\\CMD.BAT", "C:\\W\\CMD.BAT"},
      {"/C x.bat  ", "x.bat"},
      {"/c", ""},
      {"/cx.bat", ""},
      {"/k x.bat", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdproc::batchFileOf(c.tail), c.file) << c.tail;
}

}  // namespace
