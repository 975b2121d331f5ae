// Host registry stand-in for tests: a temporary folder tree with owner-only modes.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/vrid_value.h"

namespace tsy::test {

VridValues::VridValues() {
  char pattern[] = "/tmp/tsy-registry-XXXXXX";
  root_ = ::mkdtemp(pattern);
  ::setenv("TESSALY_REGISTRY", root_.c_str(), 1);
  std::string path = root_;
  for (const char* part : {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Tessaly", "VRID"}) {
    path += std::string("/") + part;
    ::mkdir(path.c_str(), 0755);
  }
}

VridValues::~VridValues() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  ::unsetenv("TESSALY_REGISTRY");
}

std::string VridValues::HostFile(const std::string& name) const {
  return root_ + "/HKEY_LOCAL_MACHINE/SOFTWARE/Tessaly/VRID/" + name;
}

bool VridValues::Write(const std::string& name, const std::string& bytes) {
  std::ofstream out(HostFile(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return out.good() && ::chmod(HostFile(name).c_str(), 0644) == 0;
}

}  // namespace tsy::test
