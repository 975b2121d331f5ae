// Facts about the current process.
#pragma once

#include <string>

namespace tsy::platform {

// The executable's full path into `path`. False, with `path` untouched, when the
// process cannot be opened for query; true with an empty `path` when it was opened
// but the path could not be read.
bool QueryProcessImagePath(std::string& path);

// True only when the process token says it runs elevated (host: effective uid 0).
bool IsProcessElevated();

}  // namespace tsy::platform
