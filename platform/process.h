// Facts about the current process: its image, its modules, its elevation.
#pragma once

#include <cstddef>
#include <string>

namespace tsy::platform {

// The executable's full path into `path`. False, with `path` untouched, when the
// process cannot be opened for query; true with an empty `path` when it was opened
// but the path could not be read.
bool QueryProcessImagePath(std::string& path);

// An opaque module handle (HMODULE on Windows, the object's load base on the host).
using ModuleHandle = void*;

// The module whose image holds `address`; null when the memory query fails.
ModuleHandle ModuleHolding(const void* address);

// The module's full file name, at most size - 1 characters, NUL-terminated in
// `buffer`; the executable's when `module` is null; empty when it cannot be read.
// Host: a library loaded by a relative name is resolved as the loader resolved it.
void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size);

// True only when the process token says it runs elevated (host: effective uid 0).
bool IsProcessElevated();

}  // namespace tsy::platform
