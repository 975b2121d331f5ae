// Portable steps of the utilities, split out so tests drive them with chosen input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsy::detail {

constexpr std::size_t kRandomByteCount = 9;

// The nine bytes as unsigned decimal texts joined, cut to nine digits, read as a
// number: 1..9 give 123456789, nine 255s give 255255255.
int JoinRandomBytes(const unsigned char (&bytes)[kRandomByteCount]);
// Drops the random bytes held for ids, so the next id draws from the system's
// generator; how many ids were drawn so far (for tests that stand in for it).
std::size_t RestartRandomIds();

// Elapsed ticks and the time-out test at a given "now", modulo 2^32.
inline uint32_t TicksBetween(uint32_t start, uint32_t now) { return now - start; }
inline bool IsTimedOutAt(uint32_t start, uint32_t limitMs, uint32_t now) {
  return TicksBetween(start, now) > limitMs;
}

// An executable path split as the C runtime's size-limited split does, into
// parts of at most 9, 99, 19 and 9 characters (drive, folder, file name,
// extension). `fits` is false when a part is longer; the parts are then whole.
struct PathParts {
  std::string drive;
  std::string dir;
  std::string fname;
  std::string ext;
  bool fits = true;
};
PathParts SplitPath(const std::string& path);

// The value bytes the registry gave, up to the first NUL.
std::string VridValueText(const unsigned char* buffer, uint32_t size);

}  // namespace tsy::detail
