// A library that holds the identity-path code, loaded by the tests from a folder
// of their own.
#include <cstring>

#include "sdk/service/app_info_path.h"
#include "tessaly/export.h"

TESSALY_C_API void* probe_self_module() { return tsy::GetSelfModule(); }

TESSALY_C_API void probe_config_path(char* out, int size) {
  std::string path = tsy::GetConfigPath();
  std::strncpy(out, path.c_str(), static_cast<std::size_t>(size) - 1);
  out[size - 1] = '\0';
}
