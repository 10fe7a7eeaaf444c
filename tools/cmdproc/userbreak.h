// A user break (Ctrl-C) while the interpreter runs ends the whole batch run
// at once, and the interpreter ends as broken off, by the break itself, so
// that the program that started it learns how it ended.
#pragma once

namespace cmdproc {

// Called once at start: from now on a break ends the interpreter at once.
// A break that was ignored when the interpreter started stays ignored.
void takeUserBreak();

// Around a child program, which gets the same break from the terminal and
// ends by it: the interpreter first waits for the child, then ends.
void holdBreakForChild();
void endIfBrokenDuringChild();

}  // namespace cmdproc
