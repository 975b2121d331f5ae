// The process logger: one spdlog logger with the rotating sink, named after the
// process, made by the first successful initTsyLog and kept until unload.
#include <atomic>
#include <memory>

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

const char kPattern[] = "%Y-%m-%d %H:%M:%S,%e[%t] [%l] %n - %v";
const char kContainerProcess[] = "TessalyContainer";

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
  spdlog::set_formatter(
      std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, "\r\n"));
  g_processLogger = std::move(logger);
  g_processLoggerSet.store(true, std::memory_order_release);
  return true;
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

void VrLogger::Log(LOG_MESSAGE_LEVEL level, std::string tag, std::string text) {
  try {
    spdlog::logger* logger = ProcessLogger();
    const auto spdLevel = static_cast<spdlog::level::level_enum>(level);
    // A line below the logger's level is not even put together.
    if (!logger || !logger->should_log(spdLevel)) return;
    // On the stack, where a usual line needs no allocation. Not a thread_local:
    // one with a destructor keeps the library mapped after dlclose until its
    // thread ends, so the next load would not be a fresh one.
    spdlog::memory_buf_t message;
    message.push_back('[');
    message.append(tag.data(), tag.data() + tag.size());
    message.push_back(']');
    message.append(text.data(), text.data() + text.size());
    logger->log(spdLevel, spdlog::string_view_t(message.data(), message.size()));
  } catch (...) {
  }
}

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

void TSYLOGD(std::string tag, std::string text) { VrLogger::GetInstance()->Log(LOG_DEBUG, std::move(tag), std::move(text)); }
void TSYLOGI(std::string tag, std::string text) { VrLogger::GetInstance()->Log(LOG_INFO, std::move(tag), std::move(text)); }
void TSYLOGW(std::string tag, std::string text) { VrLogger::GetInstance()->Log(LOG_WARN, std::move(tag), std::move(text)); }
void TSYLOGE(std::string tag, std::string text) { VrLogger::GetInstance()->Log(LOG_ERROR, std::move(tag), std::move(text)); }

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
