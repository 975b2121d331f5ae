// The process log's size-rotating file sink. When the next line would take the
// current file past the limit, the numbered files move up by one, the current file
// starts afresh and the line goes there. A rename that fails twice ends the
// rotation with the current file truncated rather than an error, when the name
// still holds the file the sink had open (a file that replaced it is appended to,
// a link is refused); once no file can be opened, every later line is dropped.
#pragma once

#include <string>

#include <spdlog/sinks/base_sink.h>

#include "logging/log_file.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tsy::logging {

// The sink's lock, held by base_sink's log and flush around the `_` hooks.
// base_sink takes it through std::lock_guard, which wants lock() and unlock();
// this is platform::Mutex (a std::mutex) under those names, so the analysis knows
// which members it guards.
class TSY_CAPABILITY("mutex") SinkMutex {
 public:
  void lock() TSY_ACQUIRE() { mu_.Lock(); }
  void unlock() TSY_RELEASE() { mu_.Unlock(); }

 private:
  platform::Mutex mu_;
};

template <typename Mutex>
class rotating_file_sink final : public spdlog::sinks::base_sink<Mutex> {
 public:
  rotating_file_sink(std::string baseFilename, std::size_t maxSize, std::size_t maxFiles, bool rotateOnOpen = false);

  // Index 0 is the base name; index i is "{stem}.{i}{ext}" with spdlog's split.
  static std::string calc_filename(const std::string& filename, std::size_t index);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) TSY_REQUIRES(this->mutex_) override;
  void flush_() TSY_REQUIRES(this->mutex_) override;

 private:
  void rotate_() TSY_REQUIRES(this->mutex_);

  const std::string base_filename_;
  const uint64_t max_size_;
  const uint64_t max_files_;
  uint64_t current_size_ TSY_GUARDED_BY(this->mutex_);
  LogFile file_helper_ TSY_GUARDED_BY(this->mutex_);
  // The line being written, kept between lines: one longer than the buffer holds
  // inline then allocates once, not at every line.
  spdlog::memory_buf_t formatted_ TSY_GUARDED_BY(this->mutex_);
};

using rotating_file_sink_mt = rotating_file_sink<SinkMutex>;

}  // namespace tsy::logging
