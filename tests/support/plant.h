// Objects a local user could plant under a log file's or a log folder's name.
#pragma once

#include <string>

namespace tsy::test {

enum class Plant { kFileLink, kHardLink, kFifo, kFolderLink };

const char* PlantName(Plant kind);

// Makes `path` the object `kind` leading to `target` (a FIFO has none). False when
// the system cannot make it here (Wine makes no symbolic links or junctions).
bool PlantAt(Plant kind, const std::string& target, const std::string& path);

}  // namespace tsy::test
