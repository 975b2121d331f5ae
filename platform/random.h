// Cryptographic random bytes.
#pragma once

#include <cstddef>

namespace tsy::platform {

// Fills `count` bytes of `out` from the system's cryptographic generator (Windows:
// CryptGenRandom of a verify-only RSA provider; host: getrandom). False when no
// provider could be had or the generator failed; `out` is then unspecified.
bool CryptoRandomBytes(unsigned char* out, std::size_t count);

}  // namespace tsy::platform
