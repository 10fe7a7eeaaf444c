// The interpreter's kinds of batch line for reading ahead: which lines are
// checks carried out before their turn, which may be read past, which are
// barriers; one row per line, no file touched.
#include <gtest/gtest.h>

#include <string>

#include "../../tools/cmdproc/linekind.h"

namespace {

using cmdproc::LineFacts;
using cmdproc::LineKind;

constexpr LineKind kCheck = LineKind::kCheck;
constexpr LineKind kPassive = LineKind::kPassive;
constexpr LineKind kBarrier = LineKind::kBarrier;

// The facts a row is read with.
enum class Facts {
  kUsual,         // the listing C:\W\L.CHK kept, the screen passive
  kScreenFile,    // the same, an echo to standard output not passive
  kNoneKept,      // no listing kept yet
  kKeptIsBatch,   // the kept listing is the batch file itself
  kKeptQuoted,    // the listing was opened under the name "C:\W\L.CHK", quotes and all
};

LineFacts factsFor(Facts facts) {
  LineFacts made;
  made.keptName = "C:\\W\\L.CHK";
  made.screenIsPassive = true;
  if (facts == Facts::kScreenFile) made.screenIsPassive = false;
  if (facts == Facts::kNoneKept) made.keptName.clear();
  if (facts == Facts::kKeptIsBatch) made.keptIsBatch = true;
  if (facts == Facts::kKeptQuoted) made.keptName = "\"C:\\W\\L.CHK\"";
  return made;
}

struct KindCase {
  const char* line;
  Facts facts;
  LineKind kind;
  const char* tail;   // a check's command tail; "" for any other kind
};

TEST(CmdprocLineKind, EachLineIsACheckAPassiveLineOrABarrier) {
  const KindCase cases[] = {
      // Checks into the kept listing, in every form the command file or a user writes them.
      {"chkdsk C:\\A\\*.* >> C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A\\*.* "},
      {"chkdsk C:\\A\\*.*>>C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A\\*.*"},
      {"@chkdsk C:\\A\\*.* >> C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A\\*.* "},
      {"  @  chkdsk C:\\A >>  C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A "},
      {"CHKDSK C:\\A >> C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A "},
      {">> C:\\W\\L.CHK chkdsk C:\\A", Facts::kUsual, kCheck, " C:\\A"},
      {"chkdsk >> C:\\W\\L.CHK", Facts::kUsual, kCheck, " "},
      {"chkdsk C:\\A > C:\\X >> C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A  "},
      // No handle numbers: "2" is the command's own text, ">>" its standard output.
      {"chkdsk C:\\A 2>> C:\\W\\L.CHK", Facts::kUsual, kCheck, " C:\\A 2"},
      {"chkdsk C:\\A >> \"C:\\W\\L.CHK\"", Facts::kKeptQuoted, kCheck, " C:\\A "},
      // Checks anywhere else, or that read input, or that cannot be carried out.
      {"chkdsk C:\\A > C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A 2> C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >& C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK > C:\\X", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\OTHER.CHK", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> c:\\w\\l.chk", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> \"C:\\W\\L.CHK\"", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> \"C:\\W\\L A.CHK\"", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK < C:\\IN", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A <C:\\IN", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK", Facts::kNoneKept, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK", Facts::kKeptIsBatch, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK | more", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >>", Facts::kUsual, kBarrier, ""},
      {"chkdsk C:\\A >> C:\\W\\L.CHK >", Facts::kUsual, kBarrier, ""},
      {"chkdsk.com C:\\A >> C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"chkdskx C:\\A >> C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      // Blank lines and remarks, whatever a remark's text holds.
      {"", Facts::kUsual, kPassive, ""},
      {"   \t", Facts::kUsual, kPassive, ""},
      {"@", Facts::kUsual, kPassive, ""},
      {"rem", Facts::kUsual, kPassive, ""},
      {"REM a > C:\\W\\L.CHK", Facts::kUsual, kPassive, ""},
      {"@rem | < >", Facts::kUsual, kPassive, ""},
      {"rem. text", Facts::kUsual, kPassive, ""},
      {"rem text", Facts::kKeptIsBatch, kPassive, ""},
      {"remark", Facts::kUsual, kBarrier, ""},
      // Echoes: to the listing or to a passive screen may be read past.
      {"echo #1  C:\\A\\ >> C:\\W\\L.CHK", Facts::kUsual, kPassive, ""},
      {"@echo off", Facts::kUsual, kPassive, ""},
      {"echo text", Facts::kUsual, kPassive, ""},
      {"echo.", Facts::kUsual, kPassive, ""},
      {"echo. >> C:\\W\\L.CHK", Facts::kScreenFile, kPassive, ""},
      {"echo text", Facts::kScreenFile, kBarrier, ""},
      {"echo text > C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"echo text > C:\\X", Facts::kUsual, kBarrier, ""},
      {"echo text >> C:\\X", Facts::kUsual, kBarrier, ""},
      {"echo text >> C:\\W\\L.CHK", Facts::kNoneKept, kBarrier, ""},
      {"echo text >> C:\\W\\L.CHK", Facts::kKeptIsBatch, kBarrier, ""},
      {"echo text < C:\\IN", Facts::kUsual, kBarrier, ""},
      {"echo text | more", Facts::kUsual, kBarrier, ""},
      {"echo text >", Facts::kUsual, kBarrier, ""},
      {"echotext", Facts::kUsual, kBarrier, ""},
      // Any other command, and a line of redirections alone.
      {"copy C:\\A C:\\B", Facts::kUsual, kBarrier, ""},
      {"del C:\\A\\F >> C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
      {"cd C:\\A", Facts::kUsual, kBarrier, ""},
      {"C:\\BIN\\TOOL.COM", Facts::kUsual, kBarrier, ""},
      {"> C:\\W\\L.CHK", Facts::kUsual, kBarrier, ""},
  };
  for (const KindCase& c : cases) {
    std::string tail;
    EXPECT_EQ(cmdproc::kindOfLine(c.line, factsFor(c.facts), &tail), c.kind) << c.line;
    EXPECT_EQ(tail, c.tail) << c.line;
  }
}

}  // namespace
