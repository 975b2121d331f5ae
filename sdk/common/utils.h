// Small free functions the SDK client core shares. None keeps state between calls
// or writes a log line; each may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsy {

// Removes the dots from `version` (not from `minimum`), converts both as decimal
// and returns version >= minimum as signed 32-bit integers.
bool VersionAtLeast(const std::string& version, const std::string& minimum);
// memcmp of the first n bytes (n widened with its sign): true when a orders first.
bool PrefixLess(const std::string& a, const std::string& b, int n);
// 0 to 999,999,999 from nine cryptographic random bytes, taken from a buffer the
// system's generator fills many ids at a time.
int MakeRandomId();
// Tick count minus start, modulo 2^32.
uint32_t TicksSince(uint32_t start);
std::string GetHostExeName();
// Drive and folder of the executable, ending with the path separator.
std::string GetHostExeDir();
// One value under HKEY_LOCAL_MACHINE "SOFTWARE\Tessaly\VRID\"; `out` is untouched
// when there is none.
void ReadVridRegValue(const std::string& valueName, std::string& out);
std::string MakeTransactionId(const std::string& first, const std::string& second);
bool ContainsText(const std::string& haystack, const std::string& needle);
std::string IntToString(int value);
bool IsIntegerText(const std::string& text);
// True when more than limitMs have passed since start (unsigned, across the wrap).
bool IsTimedOut(uint32_t start, uint32_t limitMs);
// The same at the tick count `now`: one reading of the clock for many tests.
bool IsTimedOut(uint32_t start, uint32_t limitMs, uint32_t now);
bool IsNonNegativeIntegerText(const std::string& text);

// A fill bounded by the destination's size: 0 done; 34 destMax is 0 or above
// 0x7FFFFFFF; 22 dest is null; 162 count > destMax, destMax bytes filled. The fill
// is not optimised away, so it can clear a buffer just before it is released.
int memset_s(void* dest, std::size_t destMax, int c, std::size_t count);

}  // namespace tsy
