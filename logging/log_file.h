// The open log file behind the rotating sink: the role spdlog's file_helper plays,
// with files opened shared and not inherited by child processes. Not thread-safe:
// its owner serialises every call (the sink, under its lock).
#pragma once

#include <cstdio>
#include <string>

#include <spdlog/common.h>

#include "platform/file.h"

namespace tsy::logging {

class LogFile {
 public:
  static constexpr int kOpenTries = 5;
  static constexpr unsigned kOpenIntervalMs = 10;

  LogFile() = default;
  ~LogFile() { close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any open stream, remembers the name, creates missing folders and opens
  // the file for append (or truncated) as platform::OpenSharedFile does: a link,
  // a FIFO or a file with a second link is refused. Tries 5 times, 10 ms apart,
  // then throws spdlog_ex "Failed opening file <name> for writing" with no stream
  // open.
  void open(const std::string& name, bool truncate = false);
  // Opens the remembered name again; when `truncate`, the file is emptied only when
  // it is still the one open last, and appended to otherwise.
  void reopen(bool truncate);
  void close() noexcept;
  void flush() noexcept;
  // Writes in one call; the result is not looked at.
  void write(const spdlog::memory_buf_t& buf) noexcept;
  // The open file's length; throws when it cannot be read.
  uint64_t size() const;

  bool is_open() const noexcept { return stream_ != nullptr; }
  const std::string& filename() const noexcept { return name_; }

 private:
  void openFile(const std::string& name, bool truncate, const platform::FileIdentity* truncateOnly);

  std::FILE* stream_ = nullptr;
  std::string name_;
  // The file open last, kept after it is closed for the next reopen.
  platform::FileIdentity identity_;
  bool hasIdentity_ = false;
};

}  // namespace tsy::logging
