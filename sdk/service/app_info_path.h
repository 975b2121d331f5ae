// Where the identity file is: beside this library's own module file.
#pragma once

#include <cstdio>
#include <string>

namespace tsy {

// An opaque module handle (HMODULE on Windows, the object's load base on the host).
using ModuleHandle = void*;

// The module that holds this function's code; null when the memory query fails.
ModuleHandle GetSelfModule();

// The full path of "TessalyConfig.json" in the folder of GetSelfModule()'s file
// (the executable's folder when the module is null). The module's name is read
// into 260 characters, so a longer path comes back cut.
std::string GetConfigPath();

namespace os {

// The module's full file name, at most size - 1 characters, NUL-terminated in
// `buffer`; the executable's when `module` is null; empty when it cannot be read.
void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size);

// Opens the file for reading in text mode, shared with other readers and writers
// and not inherited by child processes. Null on failure, with the system's error
// code (GetLastError, errno) in `error`.
std::FILE* OpenConfigFile(const std::string& path, int& error);

}  // namespace os

namespace detail {
// Removes the last path element and the separator before it, keeping a root
// separator ("C:\x" gives "C:\", "/x" gives "/", "x" gives "").
void RemoveFileSpec(std::string& path);
}  // namespace detail

}  // namespace tsy
