// tessaly-service as a process of its own, for the tests that kill it as a crash
// would end it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tsy::test {

class ServiceProcess {
 public:
  ServiceProcess();
  ~ServiceProcess();  // kills what still runs
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts `program` (on Windows a bare name is found beside this program) with
  // `arguments`; true once something accepts connections at `endpoint`.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& endpoint);
  // Kills it at once and waits for it to end; false when none runs.
  bool Kill();

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

}  // namespace tsy::test
