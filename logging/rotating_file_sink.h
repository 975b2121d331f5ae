// The process log's size-rotating file sink. When the next line would take the
// current file past the limit, the numbered files move up by one, the current file
// starts afresh and the line goes there. A rename that fails twice ends the
// rotation with the current file truncated rather than an error, when the name
// still holds the file the sink had open (a file that replaced it is appended to,
// a link is refused); once no file can be opened, every later line is dropped.
#pragma once

#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "logging/log_file.h"

namespace tsy::logging {

template <typename Mutex>
class rotating_file_sink final : public spdlog::sinks::base_sink<Mutex> {
 public:
  rotating_file_sink(std::string base_filename, std::size_t max_size, std::size_t max_files,
                     bool rotate_on_open = false);

  // Index 0 is the base name; index i is "{stem}.{i}{ext}" with spdlog's split.
  static std::string calc_filename(const std::string& filename, std::size_t index);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  void rotate_();

  std::string base_filename_;
  uint64_t max_size_;
  uint64_t max_files_;
  uint64_t current_size_;
  LogFile file_helper_;
};

using rotating_file_sink_mt = rotating_file_sink<std::mutex>;

}  // namespace tsy::logging
