// The process logger: one spdlog logger with the rotating sink, named after the
// process, made by the first successful initTsyLog and kept until unload.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>

#include <spdlog/details/fmt_helper.h>
#include <spdlog/details/os.h>
#include <spdlog/details/synchronous_factory.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include "logging/log_dirs.h"
#include "logging/process_name.h"
#include "logging/rotating_file_sink.h"
#include "platform/mutex.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread_annotations.h"
#include "tessaly/logging.h"

namespace {

// Serialises the process name and the set-up; the logging path takes no lock of ours.
tsy::platform::Mutex g_initMutex;
std::string g_processName TSY_GUARDED_BY(g_initMutex);

// Set once, under g_initMutex, and never replaced; released at unload, so a thread
// that holds a copy (a flush) keeps the logger until it lets go. Read without the
// lock only once g_processLoggerSet says it is set.
std::shared_ptr<spdlog::logger> g_processLogger;
// Release on setting, acquire on reading: a reader that sees true sees the logger
// g_processLogger holds, whole. A line pays one load, no lock and no count.
std::atomic<bool> g_processLoggerSet{false};

// "%Y-%m-%d %H:%M:%S,%e[%t] [%l] %n - [tag]text", where two flags of ours write
// the date and time ('&') and "[tag]text" ('*') each in one piece.
const char kPattern[] = "%&%e[%t] [%l] %n - %*";
const char kDateTimeFlag = '&';
const char kTaggedTextFlag = '*';
const char kContainerProcess[] = "TessalyContainer";

// The tag of the line this thread is logging, for the flag formatter, which runs
// inside logger->log on the same thread; no data outside a line (a line of another
// logger under the same pattern has no tag).
struct LineTag {
  const char* data;
  std::size_t size;
};
// Initial-exec, so a line reads it without __tls_get_addr; tiny, as a dlopen'ed
// library gets only a few hundred bytes of static TLS, and trivially destructible:
// a thread_local with a destructor keeps the library mapped after dlclose until
// its thread ends, so the next load would not be a fresh one. (mingw-w64 ignores
// the model: its thread_locals are emulated, a call per access, as correct.)
thread_local LineTag g_lineTag __attribute__((tls_model("initial-exec"))) = {nullptr, 0};

// Sets this thread's tag for one line, and puts back what was there before.
class LineTagScope {
 public:
  explicit LineTagScope(const std::string& tag) : saved_(g_lineTag) { g_lineTag = LineTag{tag.data(), tag.size()}; }
  ~LineTagScope() { g_lineTag = saved_; }
  LineTagScope(const LineTagScope&) = delete;
  LineTagScope& operator=(const LineTagScope&) = delete;

 private:
  const LineTag saved_;
};

// "%Y-%m-%d %H:%M:%S," in local time, made again only when the second changes, as
// spdlog's own formatter takes the time; in between a line copies it whole. Each
// sink formats with a copy of its own, under its lock.
class DateTimeFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(msg.time.time_since_epoch());
    if (text_.size() == 0 || secs != secs_) {
      secs_ = secs;
      Compose(spdlog::details::os::localtime(spdlog::log_clock::to_time_t(msg.time)));
    }
    dest.append(text_.data(), text_.data() + text_.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<DateTimeFlag>(); }

 private:
  void Compose(const std::tm& tm) {
    namespace digits = spdlog::details::fmt_helper;
    text_.clear();
    digits::append_int(tm.tm_year + 1900, text_);
    text_.push_back('-');
    digits::pad2(tm.tm_mon + 1, text_);
    text_.push_back('-');
    digits::pad2(tm.tm_mday, text_);
    text_.push_back(' ');
    digits::pad2(tm.tm_hour, text_);
    text_.push_back(':');
    digits::pad2(tm.tm_min, text_);
    text_.push_back(':');
    digits::pad2(tm.tm_sec, text_);
    text_.push_back(',');
  }

  std::chrono::seconds secs_{0};
  spdlog::memory_buf_t text_;
};

// "[tag]text": the text is the line's payload, the tag this thread's for the line.
class TaggedTextFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const LineTag tag = g_lineTag;
    const std::size_t tagBytes = tag.data ? tag.size + 2 : 0;
    const std::size_t at = dest.size();
    // One resize and plain copies: the buffer's append checks its room at each call.
    dest.resize(at + tagBytes + msg.payload.size());
    char* out = dest.data() + at;
    if (tag.data) {
      *out++ = '[';
      out = std::copy_n(tag.data, tag.size, out);
      *out++ = ']';
    }
    std::copy_n(msg.payload.data(), msg.payload.size(), out);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<TaggedTextFlag>(); }
};

// The process logger, or null before the set-up; the caller does not own it.
spdlog::logger* ProcessLogger() {
  return g_processLoggerSet.load(std::memory_order_acquire) ? g_processLogger.get() : nullptr;
}

// Creates the process logger unless there is one; true when this call made it.
bool SetUpProcessLoggerLocked(int maxSizeMB, int maxFiles) TSY_REQUIRES(g_initMutex) {
  if (g_processLogger) return false;
  std::string logRoot;
  // A log root that could not be made, or that a link leads elsewhere, takes no
  // log: opening the file through it would follow the link.
  if (!tsy::logging::PrepareLogDirectories(logRoot)) return false;
  bool elevated = tsy::platform::IsProcessElevated();
  const std::string subFolder = elevated ? "admin" : "usr";
  // An elevated process writes only where no one else could have planted files.
  if (elevated && !tsy::logging::IsTrustedAdminFolder(logRoot + subFolder)) return false;
  std::string path = logRoot + subFolder + tsy::platform::kPathSeparator + g_processName + ".log";

  // The 32-bit shift, widened with its sign, as the limit has always been computed.
  auto shifted = static_cast<int32_t>(static_cast<uint32_t>(maxSizeMB) << 20);
  auto maxSize = static_cast<std::size_t>(static_cast<int64_t>(shifted));
  auto fileCount = static_cast<std::size_t>(maxFiles < 0 ? 0 : maxFiles);

  auto logger = spdlog::synchronous_factory::create<tsy::logging::rotating_file_sink_mt>(g_processName, path, maxSize,
                                                                                          fileCount, false);
  if (!logger) return false;
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::err);
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
  formatter->add_flag<DateTimeFlag>(kDateTimeFlag).add_flag<TaggedTextFlag>(kTaggedTextFlag).set_pattern(kPattern);
  spdlog::set_formatter(std::move(formatter));
  g_processLogger = std::move(logger);
  g_processLoggerSet.store(true, std::memory_order_release);
  return true;
}

void LogLine(LOG_MESSAGE_LEVEL level, const std::string& tag, const std::string& text) {
  try {
    spdlog::logger* logger = ProcessLogger();
    const auto spdLevel = static_cast<spdlog::level::level_enum>(level);
    if (!logger || !logger->should_log(spdLevel)) return;
    LineTagScope lineTag(tag);
    logger->log(spdLevel, spdlog::string_view_t(text.data(), text.size()));
  } catch (...) {
  }
}

}  // namespace

VrLogger::VrLogger() : m_initialized(false), m_processLoggerInitialized(false) {}

VrLogger::~VrLogger() = default;

VrLogger* VrLogger::GetInstance() {
  static VrLogger instance;
  return &instance;
}

void VrLogger::InitProcessLogger(int maxSizeMB, int maxFiles) {
  try {
    tsy::platform::MutexLock lock(g_initMutex);
    if (!SetUpProcessLoggerLocked(maxSizeMB, maxFiles)) return;
    m_initialized = true;
    m_processLoggerInitialized = true;
  } catch (...) {
  }
}

void VrLogger::Log(LOG_MESSAGE_LEVEL level, std::string tag, std::string text) { LogLine(level, tag, text); }

void VrLogger::SetLoggerLevel(std::string name, spdlog::level::level_enum level) {
  auto it = m_loggers.find(name);
  if (it != m_loggers.end() && it->second) it->second->set_level(level);
}

void initTsyLog(int maxSizeMB, int maxFiles) {
  {
    tsy::platform::MutexLock lock(g_initMutex);
    if (!tsy::logging::GetCurrentProcessName(g_processName)) g_processName = "process";
    if (g_processName == kContainerProcess) return;
  }
  // The set-up takes the lock afresh: a call that comes between writes the same
  // name, this process's own.
  VrLogger::GetInstance()->InitProcessLogger(maxSizeMB, maxFiles);
}

void TSYLOGD(std::string tag, std::string text) { LogLine(LOG_DEBUG, tag, text); }
void TSYLOGI(std::string tag, std::string text) { LogLine(LOG_INFO, tag, text); }
void TSYLOGW(std::string tag, std::string text) { LogLine(LOG_WARN, tag, text); }
void TSYLOGE(std::string tag, std::string text) { LogLine(LOG_ERROR, tag, text); }

void SetTsylogLevel(std::string name, spdlog::level::level_enum level) {
  VrLogger::GetInstance()->SetLoggerLevel(std::move(name), level);
}

void FlushTsyLogFile() {
  try {
    std::shared_ptr<spdlog::logger> logger;
    if (g_processLoggerSet.load(std::memory_order_acquire)) logger = g_processLogger;
    if (logger) logger->flush();
  } catch (...) {
  }
}

std::string TsyGetLogFilePath() { return tsy::logging::GetCommonAppDataPath(); }
