// The text of an identity file, read as the loader reads it once the file is open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/service/app_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string appId;
  std::string clientId;
  tsy::ReadIdentity(std::string(reinterpret_cast<const char*>(data), size), appId, clientId);
  return 0;
}
