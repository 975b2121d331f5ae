// The scenario file of tessaly-service: which requests get which replies, and the
// broadcasts it sends on its own.
//
//   {"rules": [{"match": {header member: value, ...}, "reply": text (null or absent: none),
//               "delay_ms": n, "broadcasts": [text, ...], "broadcast_delay_ms": n,
//               "times": n}, ...],
//    "default_reply": text or null,
//    "broadcasts": [{"after_ms": n, "text": t}, ...]}
//
// Rules are tried in order against the request's "header" object; the first whose
// every member equals the header's answers. "delay_ms" comes before the reply,
// "broadcast_delay_ms" between the reply and its broadcasts; a rule with "times" answers that many
// requests and is passed over afterwards. No rule: the default reply, if any.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service-stub/server.h"

namespace tsy::stub {

struct TimedBroadcast {
  uint32_t afterMs = 0;  // from the first client connection
  std::string text;
};

class Scenario {
 public:
  Scenario();
  ~Scenario();
  Scenario(Scenario&&) noexcept;
  Scenario& operator=(Scenario&&) noexcept;

  // False with `why` for a file that cannot be read or is not a scenario.
  static bool Load(const std::string& path, Scenario& scenario, std::string& why);
  static bool Parse(const std::string& text, Scenario& scenario, std::string& why);

  Response Answer(const Received& request) const;
  const std::vector<TimedBroadcast>& broadcasts() const { return broadcasts_; }

 private:
  struct Rules;
  std::unique_ptr<Rules> rules_;
  std::vector<TimedBroadcast> broadcasts_;
};

}  // namespace tsy::stub
