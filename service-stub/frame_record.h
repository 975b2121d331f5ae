// The --record file: one JSON line per frame received, flushed per line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "service-stub/server.h"

namespace tsy::stub {

class FrameRecord {
 public:
  ~FrameRecord();
  bool Open(const std::string& path) TSY_EXCLUDES(mu_);
  // Callable from any connection's thread.
  void Write(const Received& frame) TSY_EXCLUDES(mu_);

  // {"kind":"request","type":n,"id":n,"text":"..."} or {"kind":"complete","id":n}
  static std::string Line(const Received& frame);

 private:
  platform::Mutex mu_;
  std::FILE* file_ TSY_GUARDED_BY(mu_) = nullptr;
};

}  // namespace tsy::stub
