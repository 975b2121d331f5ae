// Where the identity file is: beside this library's own module file.
#pragma once

#include <cstdio>
#include <string>

#include "platform/process.h"

namespace tsy {

// The module that holds this function's code; null when the memory query fails.
platform::ModuleHandle GetSelfModule();

// The full path of "TessalyConfig.json" in the folder of GetSelfModule()'s file
// (the executable's folder when the module is null). The module's name is read
// into 260 characters, so a longer path comes back cut.
std::string GetConfigPath();

namespace detail {
// Removes the last path element and the separator before it, keeping a root
// separator ("C:\x" gives "C:\", "/x" gives "/", "x" gives "").
void RemoveFileSpec(std::string& path);
}  // namespace detail

}  // namespace tsy

namespace tsy::platform {

// Opens the file for reading in text mode, shared with other readers and writers
// and not inherited by child processes. Null on failure, with the system's error
// code (GetLastError, errno) in `error`.
std::FILE* OpenConfigFile(const std::string& path, int& error);

}  // namespace tsy::platform
