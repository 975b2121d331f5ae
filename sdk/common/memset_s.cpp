#include <cstring>

#include "sdk/common/utils.h"

namespace tsy {

namespace {

constexpr std::size_t kMaxDest = 0x7FFFFFFF;
constexpr int kErange = 34;
constexpr int kEinval = 22;
constexpr int kErangeAndReset = kErange + 128;

// Through a volatile pointer to the function, so the optimiser cannot prove the
// store dead and drop it.
void* (*const volatile g_memset)(void*, int, std::size_t) = std::memset;

}  // namespace

int memset_s(void* dest, std::size_t destMax, int c, std::size_t count) {
  if (destMax <= kMaxDest && dest != nullptr && count <= destMax) {
    g_memset(dest, c, count);
    return 0;
  }
  if (destMax == 0 || destMax > kMaxDest) return kErange;
  if (dest == nullptr) return kEinval;
  g_memset(dest, c, destMax);
  return kErangeAndReset;
}

}  // namespace tsy
