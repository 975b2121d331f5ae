// Win32 random bytes: a verify-only crypto provider; nothing but the calls here.
#include "platform/random.h"

#include "platform/scoped_handle.h"

namespace tsy::platform {

namespace {
constexpr DWORD kProviderFlags = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;  // 0xF0000040
}  // namespace

bool CryptoRandomBytes(unsigned char* out, std::size_t count) {
  ScopedCryptProvider provider;
  if (!::CryptAcquireContextA(provider.put(), nullptr, nullptr, PROV_RSA_FULL, kProviderFlags))
    return false;
  return ::CryptGenRandom(provider.get(), static_cast<DWORD>(count), out) != FALSE;
}

}  // namespace tsy::platform
