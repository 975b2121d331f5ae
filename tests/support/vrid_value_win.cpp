// Test values under the real HKEY_LOCAL_MACHINE key (Wine serves it), removed after.
#include "support/vrid_value.h"
#include "platform/win_headers.h"

namespace tsy::test {

namespace {
const char kKey[] = "SOFTWARE\\Tessaly\\VRID\\";
}

VridValues::VridValues() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey); }

VridValues::~VridValues() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey); }

std::string VridValues::HostFile(const std::string&) const { return std::string(); }

bool VridValues::Write(const std::string& name, const std::string& bytes) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG rc = ::RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size()));
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace tsy::test
