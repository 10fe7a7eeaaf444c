// Examining the files of one directory that match a file pattern.
#pragma once

#include <string>

namespace chkdsk {

// Writes a line for every matching regular file of `directory` (a DOS-view
// directory part, "" or ending with a separator allowed) that is stored in
// more than one piece, then the closing line when none is. Ends the checker
// with a message when the directory cannot be searched.
void examineFiles(const std::string& directory, const std::string& pattern);

}  // namespace chkdsk
