// The name the process logger and its file are called by.
#pragma once

#include <string>

namespace tsy::logging {

// The executable's file name, cut before the first ".exe" (case-sensitive). False,
// with `name` untouched, when the process cannot be opened; true with an empty
// name when its path cannot be read.
bool GetCurrentProcessName(std::string& name);

// The cutting alone: what follows the last separator, cut before the first ".exe".
std::string ProcessNameFromImagePath(const std::string& path);

}  // namespace tsy::logging
