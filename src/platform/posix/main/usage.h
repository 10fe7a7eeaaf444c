// The host's usage, as --help shows it.
#pragma once

namespace hostargs {

// The usage text, GNU style, every line ended by LF.
const char* usageText();

}  // namespace hostargs
