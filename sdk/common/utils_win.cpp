// Win32 calls behind utils_os.h: the crypto provider, the module file name, the
// VRID registry key, localtime_s. Nothing but the calls and their handles here.
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "sdk/common/utils_os.h"

#include <wincrypt.h>

namespace tsy::os {

namespace {

struct CryptProvTraits {
  using handle_type = HCRYPTPROV;
  static HCRYPTPROV Invalid() noexcept { return 0; }
  static bool IsValid(HCRYPTPROV h) noexcept { return h != 0; }
  static void Close(HCRYPTPROV h) noexcept { ::CryptReleaseContext(h, 0); }
};

struct RegKeyTraits {
  using handle_type = HKEY;
  static HKEY Invalid() noexcept { return nullptr; }
  static bool IsValid(HKEY h) noexcept { return h != nullptr; }
  static void Close(HKEY h) noexcept { ::RegCloseKey(h); }
};

using ScopedCryptProv = platform::ScopedHandle<CryptProvTraits>;
using ScopedRegKey = platform::ScopedHandle<RegKeyTraits>;

constexpr DWORD kProviderFlags = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;  // 0xF0000040
const char kVridKeyPath[] = "SOFTWARE\\Tessaly\\VRID\\";

}  // namespace

bool CryptoRandomBytes(unsigned char* out, std::size_t count) {
  ScopedCryptProv provider;
  if (!::CryptAcquireContextA(provider.put(), nullptr, nullptr, PROV_RSA_FULL, kProviderFlags))
    return false;
  return ::CryptGenRandom(provider.get(), static_cast<DWORD>(count), out) != FALSE;
}

void ExecutableModuleFileName(char* buffer, std::size_t size) {
  if (size == 0) return;
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size - 1));
  buffer[n < size ? n : size - 1] = '\0';
}

bool QueryVridValue(const std::string& name, unsigned char* buffer, uint32_t* size) {
  ScopedRegKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVridKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return false;
  DWORD bytes = *size;
  if (::RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, buffer, &bytes) != ERROR_SUCCESS)
    return false;
  *size = bytes;
  return true;
}

bool LocalTimeNow(std::tm& out) {
  std::time_t now = std::time(nullptr);
  return ::localtime_s(&out, &now) == 0;
}

}  // namespace tsy::os
