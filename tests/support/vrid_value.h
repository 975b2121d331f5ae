// Puts values under HKEY_LOCAL_MACHINE "SOFTWARE\Tessaly\VRID\" for a test: the
// real key on Windows, a fresh registry folder (TESSALY_REGISTRY) on the host.
#pragma once

#include <string>

namespace tsy::test {

class VridValues {
 public:
  VridValues();
  ~VridValues();
  VridValues(const VridValues&) = delete;
  VridValues& operator=(const VridValues&) = delete;

  // Stores `bytes` as a string value; false when it could not be written.
  bool Write(const std::string& name, const std::string& bytes);
  // Host only: the value's file, for tests of the trust rule; empty on Windows.
  std::string HostFile(const std::string& name) const;

 private:
  std::string root_;
};

}  // namespace tsy::test
