// Host random bytes: getrandom(2).
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace tsy::platform {

bool CryptoRandomBytes(unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::getrandom(out + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tsy::platform
