#pragma once

#include <string>
#include <vector>

namespace zen {

// Root is the only writer of the service's folders. What stands there and is not as root
// makes it (another owner, a mode that lets others write, a link, a folder or a second name
// where a file belongs) is taken back: the service's directories get root and their modes, a
// data file root keeps a good copy of is removed so that the copy is put back, any other file
// is made root's with its mode, and anything that is not a regular file is removed. The names
// of what was taken back, for the parent's report.
std::vector<std::string> TakeBackServiceFolders();

}  // namespace zen
