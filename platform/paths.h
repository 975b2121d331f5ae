// Folder facts and the platform's path separator.
#pragma once

#include <string>

namespace tsy::platform {

// "\" on Windows, "/" on the host; constants that are paths are built from it.
extern const char kPathSeparator;

// The machine's common application-data folder (ProgramData); empty on failure.
// Host: $TESSALY_PROGRAMDATA, else /var/lib/tessaly.
std::string CommonAppDataFolder();

}  // namespace tsy::platform
