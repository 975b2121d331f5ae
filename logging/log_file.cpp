#include "logging/log_file.h"

#include <cerrno>

#include "logging/log_stream.h"
#include "platform/file.h"
#include "platform/sleep.h"

namespace tsy::logging {

namespace {

// A folder that cannot be made shows as a failed open.
void CreateParentFolders(const std::string& name) {
  std::string parent = platform::ParentFolder(name);
  if (!parent.empty()) (void)platform::CreateFolders(parent);
}

}  // namespace

void LogFile::open(const std::string& name, bool truncate) { openFile(name, truncate, nullptr); }

void LogFile::openFile(const std::string& name, bool truncate, const platform::FileIdentity* truncateOnly) {
  close();
  name_ = name;
  hasIdentity_ = false;
  for (int i = 0; i < kOpenTries; ++i) {
    CreateParentFolders(name);
    stream_ = platform::OpenSharedFile(name, truncate, truncateOnly);
    if (stream_) {
      LeaveStreamLockingToOwner(stream_);
      hasIdentity_ = platform::OpenFileIdentity(stream_, identity_);
      return;
    }
    platform::SleepMs(kOpenIntervalMs);
  }
  throw spdlog::spdlog_ex("Failed opening file " + name + " for writing", errno);
}

void LogFile::reopen(bool truncate) {
  if (name_.empty()) throw spdlog::spdlog_ex("Failed re opening file - was not opened before");
  // Only the file this one had open is emptied: one that took its name meanwhile
  // (another process's new log, or anything planted there) is not ours to cut.
  const platform::FileIdentity last = identity_;
  openFile(name_, truncate && hasIdentity_, &last);
}

void LogFile::close() noexcept {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

void LogFile::flush() noexcept {
  if (stream_) std::fflush(stream_);
}

void LogFile::write(const spdlog::memory_buf_t& buf) noexcept {
  if (stream_) (void)std::fwrite(buf.data(), 1, buf.size(), stream_);
}

uint64_t LogFile::size() const {
  if (!stream_) throw spdlog::spdlog_ex("Cannot use size() on closed file " + name_);
  // The stream may hold unwritten bytes only after a write; size is read at open.
  uint64_t n = 0;
  if (!platform::OpenFileSize(stream_, n)) throw spdlog::spdlog_ex("Failed getting file size from fd", errno);
  return n;
}

}  // namespace tsy::logging
