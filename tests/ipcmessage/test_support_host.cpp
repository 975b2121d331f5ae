// Host test endpoints: sockets in private temporary folders.
#include <stdlib.h>
#include <unistd.h>

#include "ipcmessage/test_support.h"

namespace tsy::test {

std::string FreshEndpoint() {
  char folder[] = "/tmp/tsy-ipc-XXXXXX";
  if (!::mkdtemp(folder)) return std::string();
  return std::string(folder) + "/service.sock";
}

void SetEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

}  // namespace tsy::test
