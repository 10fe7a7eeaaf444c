// The words of the command line, as the program's parameters.
#pragma once

#include <cstdint>

#include "run/text.h"

// Parameters are the words of the command line, separated by runs of bytes
// 0 to 32; there is no quoting and no parameter is empty.
uint16_t parameterCount();

// Parameter `n`, counted from 1, cut to a line's capacity; empty when there is
// no such parameter.
LineText parameter(uint16_t n);

// Whether a word that begins with `firstByte` is read as a switch: "/",
// and "-" where the host's options begin with it (one the host did not
// take, reported as an unknown switch is).
bool beginsSwitch(char firstByte);
