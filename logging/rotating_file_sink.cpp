#include "logging/rotating_file_sink.h"

#include <cstdio>

#include <fmt/format.h>
#include <spdlog/details/file_helper.h>

#include "platform/file.h"
#include "platform/sleep.h"

namespace tsy::logging {

namespace {
constexpr std::size_t kKeptLineBytes = 16 * 1024;
}  // namespace

template <typename Mutex>
rotating_file_sink<Mutex>::rotating_file_sink(std::string baseFilename, std::size_t maxSize, std::size_t maxFiles,
                                              bool rotateOnOpen)
    : base_filename_(std::move(baseFilename)), max_size_(maxSize), max_files_(maxFiles), current_size_(0) {
  file_helper_.open(calc_filename(base_filename_, 0));
  current_size_ = file_helper_.size();  // expensive, called only once
  if (rotateOnOpen && current_size_ > 0) {
    rotate_();
    current_size_ = 0;
  }
}

template <typename Mutex>
std::string rotating_file_sink<Mutex>::calc_filename(const std::string& filename, std::size_t index) {
  if (index == 0u) return filename;
  std::string stem, ext;
  std::tie(stem, ext) = spdlog::details::file_helper::split_by_extension(filename);
  return fmt::format("{}.{}{}", stem, index, ext);
}

template <typename Mutex>
void rotating_file_sink<Mutex>::sink_it_(const spdlog::details::log_msg& msg) {
  // A rare huge line does not keep its memory for good.
  if (formatted_.capacity() > kKeptLineBytes) formatted_ = spdlog::memory_buf_t();
  formatted_.clear();
  this->formatter_->format(msg, formatted_);
  current_size_ += formatted_.size();
  if (current_size_ > max_size_) {
    rotate_();
    current_size_ = formatted_.size();
  }
  file_helper_.write(formatted_);  // a file lost to a failed reopen drops the line
}

template <typename Mutex>
void rotating_file_sink<Mutex>::flush_() {
  file_helper_.flush();
}

template <typename Mutex>
void rotating_file_sink<Mutex>::rotate_() {
  if (!file_helper_.is_open()) return;
  file_helper_.close();
  for (auto i = max_files_; i > 0; --i) {
    std::string src = calc_filename(base_filename_, i - 1);
    if (!platform::PathExists(src)) continue;
    std::string target = calc_filename(base_filename_, i);
    (void)std::remove(target.c_str());
    if (std::rename(src.c_str(), target.c_str()) != 0) {
      // Another process may hold the file for a moment; try once more.
      platform::SleepMs(100);
      (void)std::remove(target.c_str());
      if (std::rename(src.c_str(), target.c_str()) != 0) {
        // The name should still hold the file just closed; the reopen empties it
        // only if it does (see LogFile::reopen).
        file_helper_.reopen(true);
        current_size_ = 0;
        return;
      }
    }
  }
  file_helper_.reopen(true);
}

template class rotating_file_sink<SinkMutex>;

}  // namespace tsy::logging
