// The memory that JSON parses in progress may take at once, process-wide.
//
// JsonCpp makes a map node of about a hundred bytes for every value it reads, so
// a 16 MiB text of `[0,0,...]` takes some 850 MB while it is parsed, and a few of
// them arriving at once would take gigabytes. Before a text is parsed, a scan
// bounds what it can make; a text whose bound alone is over the budget is not
// parsed, and one that fits waits (briefly, and within a bound) for room that
// other parses hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsy {

// What the parses in progress may take together: room for one realistic reply
// at the 16 MiB frame limit (some 171 MB estimated), and with the bytes the IPC
// client holds for replies and the texts made from a parsed one, a flood of big
// replies keeps the client under 512 MiB.
constexpr size_t kParseBudgetBytes = size_t{192} << 20;
// The most JsonCpp 1.9.5 takes for one counted value: 288 bytes for each `{"a":0},`
// of an array, which counts twice ('{' and ',').
constexpr size_t kParseBytesPerValue = 144;
// How long a parse waits for room that other parses hold. They hold no lock and
// run no client code, so they end well within it.
constexpr uint32_t kParseBudgetWaitMs = 10000;

// An upper bound on the values (and comments) parsing `text` can make: outside
// strings, one more than the commas, '[', '{' and '/'.
size_t CountJsonValues(const std::string& text);
// What parsing `text` may take at most: its values and a copy of its bytes.
size_t EstimateParseBytes(const std::string& text);

// A share of the budget, given back when destroyed. Move-only.
class ParseBudgetHold {
 public:
  ParseBudgetHold() = default;
  ParseBudgetHold(ParseBudgetHold&& other) noexcept;
  ParseBudgetHold& operator=(ParseBudgetHold&& other) noexcept;
  ParseBudgetHold(const ParseBudgetHold&) = delete;
  ParseBudgetHold& operator=(const ParseBudgetHold&) = delete;
  ~ParseBudgetHold() { reset(); }

  // Takes `bytes`, waiting at most kParseBudgetWaitMs for room; false when they
  // are over the budget or no room came. What was held before is given back first.
  bool Acquire(size_t bytes);
  void reset();

 private:
  size_t bytes_ = 0;
};

}  // namespace tsy
