// The host service record of the stand-in (--service-record DIR): the folder
// DIR/TessalyService that the host's service manager stand-in reads, so "sc start"
// can start the stand-in again.
#pragma once

#include <string>
#include <vector>

namespace tsy::stub {

class ServiceRecord {
 public:
  explicit ServiceRecord(const std::string& root);
  // The program and its options, one per line, as the manager passes them on.
  bool WriteLaunch(const std::string& program, const std::vector<std::string>& arguments);
  // Windows service state: 4 running, 1 stopped.
  bool WriteState(int state);

 private:
  bool WriteFile(const std::string& name, const std::string& content);
  std::string folder_;
};

}  // namespace tsy::stub
