// The portable half of the utilities; utils_os.h holds what the OS must answer.
#include "sdk/common/utils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/mutex.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/tick.h"
#include "sdk/common/decimal.h"
#include "sdk/common/no_destructor.h"
#include "sdk/common/utils_internal.h"
#include "sdk/common/utils_os.h"

namespace tsy {

int DecimalTextToInt(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturated either way
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

namespace detail {

int JoinRandomBytes(const unsigned char (&bytes)[kRandomByteCount]) {
  std::string digits;
  for (unsigned char b : bytes) digits += std::to_string(static_cast<unsigned>(b));
  return DecimalTextToInt(digits.substr(0, 9));
}

namespace {
bool IsSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }

constexpr std::size_t kDriveSize = 10;
constexpr std::size_t kDirSize = 100;
constexpr std::size_t kFnameSize = 20;
constexpr std::size_t kExtSize = 10;
constexpr std::size_t kExePathSize = 2048;
constexpr std::size_t kVridBufferSize = 255;
constexpr uint32_t kVridAnnouncedSize = 254;
}  // namespace

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  std::size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  std::size_t lastSep = std::string::npos;
  for (std::size_t i = pos; i < path.size(); ++i)
    if (IsSeparator(path[i])) lastSep = i;
  std::size_t nameStart = pos;
  if (lastSep != std::string::npos) {
    parts.dir = path.substr(pos, lastSep + 1 - pos);
    nameStart = lastSep + 1;
  }
  std::string name = path.substr(nameStart);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    parts.ext = name.substr(dot);
    name.resize(dot);
  }
  parts.fname = name;
  parts.fits = parts.drive.size() < kDriveSize && parts.dir.size() < kDirSize &&
               parts.fname.size() < kFnameSize && parts.ext.size() < kExtSize;
  return parts;
}

std::string VridValueText(const unsigned char* buffer, uint32_t size) {
  const char* text = reinterpret_cast<const char*>(buffer);
  return std::string(text, ::strnlen(text, size));
}

namespace {
struct ExecutablePath {
  char text[kExePathSize] = {};
};

PathParts ExecutableParts() {
  // Read once: a running process's image does not change, and every request asks
  // for it. Never destroyed, as a library thread may still ask while the process
  // exits; held in place, so nothing is left on the heap when the library unloads.
  static const NoDestructor<ExecutablePath> path([] {
    ExecutablePath read;
    platform::ModuleFileName(nullptr, read.text, sizeof(read.text));
    return read;
  }());
  // Parts longer than the runtime's fixed split would come back empty there; we
  // keep them whole, since build and install folders often run past 99 characters.
  return SplitPath(path->text);
}
}  // namespace

}  // namespace detail

bool VersionAtLeast(const std::string& version, const std::string& minimum) {
  std::string digits;
  for (char c : version)
    if (c != '.') digits += c;
  return DecimalTextToInt(digits) >= DecimalTextToInt(minimum);
}

bool PrefixLess(const std::string& a, const std::string& b, int n) {
  // Both texts are read through their terminating NUL and no further; a longer
  // count would read past the shorter one.
  std::size_t count = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n));
  count = std::min(count, std::min(a.size(), b.size()) + 1);
  return std::memcmp(a.c_str(), b.c_str(), count) < 0;
}

namespace {

// Ids are drawn for every send and every transaction id: one call to the system's
// generator serves many of them (on Windows each call acquires a provider).
class RandomBytePool {
 public:
  // The next unused bytes; false when the generator failed (nothing is kept then).
  bool Take(unsigned char (&out)[detail::kRandomByteCount]) TSY_EXCLUDES(mu_) {
    platform::MutexLock lock(mu_);
    ++drawn_;
    if (next_ == sizeof(bytes_)) {
      if (!platform::CryptoRandomBytes(bytes_, sizeof(bytes_))) return false;
      next_ = 0;
    }
    std::memcpy(out, bytes_ + next_, sizeof(out));
    std::memset(bytes_ + next_, 0, sizeof(out));  // handed out once, not kept
    next_ += sizeof(out);
    return true;
  }
  std::size_t Restart() TSY_EXCLUDES(mu_) {
    platform::MutexLock lock(mu_);
    std::memset(bytes_, 0, sizeof(bytes_));
    next_ = sizeof(bytes_);
    return drawn_;
  }

 private:
  static constexpr std::size_t kIdsPerFill = 64;
  platform::Mutex mu_;
  unsigned char bytes_[kIdsPerFill * detail::kRandomByteCount] TSY_GUARDED_BY(mu_) = {};
  std::size_t next_ TSY_GUARDED_BY(mu_) = sizeof(bytes_);
  std::size_t drawn_ TSY_GUARDED_BY(mu_) = 0;
};

// Never destroyed: a library thread may draw an id while the process exits.
RandomBytePool& Pool() {
  static NoDestructor<RandomBytePool> pool;
  return *pool;
}

}  // namespace

std::size_t detail::RestartRandomIds() { return Pool().Restart(); }

int MakeRandomId() {
  unsigned char bytes[detail::kRandomByteCount] = {};
  if (!Pool().Take(bytes)) {
    // Never a fixed value: message ids must not repeat because a provider failed.
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device() & 0xFF);
  }
  return detail::JoinRandomBytes(bytes);
}

uint32_t TicksSince(uint32_t start) { return detail::TicksBetween(start, platform::TickCount()); }

bool IsTimedOut(uint32_t start, uint32_t limitMs) { return IsTimedOut(start, limitMs, platform::TickCount()); }

bool IsTimedOut(uint32_t start, uint32_t limitMs, uint32_t now) { return detail::IsTimedOutAt(start, limitMs, now); }

std::string GetHostExeName() { return detail::ExecutableParts().fname; }

std::string GetHostExeDir() {
  detail::PathParts parts = detail::ExecutableParts();
  return parts.drive + parts.dir;
}

void ReadVridRegValue(const std::string& valueName, std::string& out) {
  unsigned char buffer[detail::kVridBufferSize] = {};
  uint32_t size = detail::kVridAnnouncedSize;
  if (!platform::QueryVridValue(valueName, buffer, size)) return;
  out = detail::VridValueText(buffer, size);
}

std::string MakeTransactionId(const std::string& first, const std::string& second) {
  std::string random = IntToString(MakeRandomId());
  char timeText[100] = {};
  std::tm now{};
  if (platform::LocalTimeNow(now))
    std::snprintf(timeText, sizeof(timeText), "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return first + second + timeText + random;
}

bool ContainsText(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string IntToString(int value) { return std::to_string(value); }

bool IsIntegerText(const std::string& text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (i == 0 && c == '-' && text.size() >= 2) continue;
    return false;
  }
  return true;
}

bool IsNonNegativeIntegerText(const std::string& text) {
  return IsIntegerText(text) && DecimalTextToInt(text) >= 0;
}

}  // namespace tsy
