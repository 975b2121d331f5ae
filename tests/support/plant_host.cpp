#include <sys/stat.h>
#include <unistd.h>

#include "support/plant.h"

namespace tsy::test {

const char* PlantName(Plant kind) {
  switch (kind) {
    case Plant::kFileLink: return "symbolic link to a file";
    case Plant::kHardLink: return "hard link";
    case Plant::kFifo: return "FIFO";
    case Plant::kFolderLink: return "symbolic link to a folder";
  }
  return "?";
}

bool PlantAt(Plant kind, const std::string& target, const std::string& path) {
  switch (kind) {
    case Plant::kFileLink:
    case Plant::kFolderLink: return ::symlink(target.c_str(), path.c_str()) == 0;
    case Plant::kHardLink: return ::link(target.c_str(), path.c_str()) == 0;
    // Writable by every user, as a planted one would be.
    case Plant::kFifo: return ::mkfifo(path.c_str(), 0666) == 0 && ::chmod(path.c_str(), 0666) == 0;
  }
  return false;
}

}  // namespace tsy::test
