// The --record file: one JSON line per frame received, flushed per line.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "service-stub/server.h"

namespace tsy::stub {

class FrameRecord {
 public:
  ~FrameRecord();
  bool Open(const std::string& path);
  void Write(const Received& frame);

  // {"kind":"request","type":n,"id":n,"text":"..."} or {"kind":"complete","id":n}
  static std::string Line(const Received& frame);

 private:
  std::mutex mu_;
  std::FILE* file_ = nullptr;
};

}  // namespace tsy::stub
