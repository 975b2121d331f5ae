#include "sdk/codec/parse_budget.h"

#include <chrono>
#include <limits>
#include <utility>

#include "platform/mutex.h"
#include "sdk/common/no_destructor.h"

namespace tsy {

namespace {

struct Budget {
  platform::Mutex mutex;
  platform::CondVar freed;
  size_t inUse TSY_GUARDED_BY(mutex) = 0;
};

Budget& TheBudget() {
  // Never destroyed: a library thread may still parse while the process exits.
  static NoDestructor<Budget> budget;
  return *budget;
}

}  // namespace

size_t CountJsonValues(const std::string& text) {
  size_t count = 1;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == '[' || c == '{' || c == '/') {
      ++count;
    }
  }
  return count;
}

size_t EstimateParseBytes(const std::string& text) {
  size_t values = CountJsonValues(text);
  if (values > (std::numeric_limits<size_t>::max() - text.size()) / kParseBytesPerValue)
    return std::numeric_limits<size_t>::max();
  return values * kParseBytesPerValue + text.size();
}

ParseBudgetHold::ParseBudgetHold(ParseBudgetHold&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

ParseBudgetHold& ParseBudgetHold::operator=(ParseBudgetHold&& other) noexcept {
  if (this != &other) {
    reset();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool ParseBudgetHold::Acquire(size_t bytes) {
  reset();
  if (bytes > kParseBudgetBytes) return false;
  Budget& budget = TheBudget();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kParseBudgetWaitMs);
  platform::MutexLock lock(budget.mutex);
  while (budget.inUse + bytes > kParseBudgetBytes) {
    if (!budget.freed.WaitUntil(budget.mutex, deadline) && budget.inUse + bytes > kParseBudgetBytes) return false;
  }
  budget.inUse += bytes;
  bytes_ = bytes;
  return true;
}

void ParseBudgetHold::reset() {
  if (bytes_ == 0) return;
  Budget& budget = TheBudget();
  {
    platform::MutexLock lock(budget.mutex);
    budget.inUse -= bytes_;
  }
  bytes_ = 0;
  budget.freed.SignalAll();
}

}  // namespace tsy
