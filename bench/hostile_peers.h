// Services that take nothing: one listens and never accepts (its backlog filled
// by connections of its own), one accepts and never reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tsy::bench::hostile {

// Listens at `endpoint` with a backlog of 1 and fills it, so a connect finds it full.
class NeverAccepts {
 public:
  explicit NeverAccepts(const std::string& endpoint);
  ~NeverAccepts();
  bool listening() const { return listener_ >= 0; }
  int queued() const { return static_cast<int>(fillers_.size()); }

 private:
  std::string path_;
  int listener_ = -1;
  std::vector<int> fillers_;
};

// Accepts every connection with a small receive buffer and never reads from it.
class NeverReads {
 public:
  explicit NeverReads(const std::string& endpoint);
  ~NeverReads();
  bool listening() const;
  int accepted() const;
  // Bytes clients wrote that wait unread.
  long unread() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsy::bench::hostile
