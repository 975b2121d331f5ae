// The process logger: one spdlog logger with the rotating sink, named after the
// process, made by the first successful initTsyLog and kept until unload.
#include <atomic>
#include <memory>
#include <mutex>

#include <spdlog/details/synchronous_factory.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include "logging/log_dirs.h"
#include "logging/process_name.h"
#include "logging/rotating_file_sink.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tessaly/logging.h"

namespace {

// Read and replaced atomically: a line may be logged on one thread while another
// sets the logger up.
std::shared_ptr<spdlog::logger> g_processLogger;
std::string g_processName;
// Serialises the process name and the set-up, whether InitProcessLogger comes
// through initTsyLog (which holds it already) or directly; the logging path takes
// no lock of ours.
std::recursive_mutex g_initMutex;

const char kPattern[] = "%Y-%m-%d %H:%M:%S,%e[%t] [%l] %n - %v";
const char kContainerProcess[] = "TessalyContainer";

// The same logger for the logging path: it is set once and lives until unload,
// so a plain atomic pointer serves and a line costs no shared_ptr lock.
std::atomic<spdlog::logger*> g_processLoggerRaw{nullptr};

std::shared_ptr<spdlog::logger> ProcessLogger() { return std::atomic_load(&g_processLogger); }

}  // namespace

VrLogger::VrLogger() : m_initialized(false), m_processLoggerInitialized(false) {}

VrLogger::~VrLogger() = default;

VrLogger* VrLogger::GetInstance() {
  static VrLogger instance;
  return &instance;
}

void VrLogger::InitProcessLogger(int maxSizeMB, int maxFiles) {
  try {
    std::lock_guard<std::recursive_mutex> lock(g_initMutex);
    if (ProcessLogger()) return;
    std::string logRoot;
    // A log root that could not be made, or that a link leads elsewhere, takes no
    // log: opening the file through it would follow the link.
    if (!tsy::logging::PrepareLogDirectories(logRoot)) return;
    bool elevated = tsy::platform::IsProcessElevated();
    const std::string subFolder = elevated ? "admin" : "usr";
    // An elevated process writes only where no one else could have planted files.
    if (elevated && !tsy::logging::IsTrustedAdminFolder(logRoot + subFolder)) return;
    std::string path = logRoot + subFolder + tsy::platform::kPathSeparator + g_processName + ".log";

    // The 32-bit shift, widened with its sign, as the limit has always been computed.
    auto shifted = static_cast<int32_t>(static_cast<uint32_t>(maxSizeMB) << 20);
    auto maxSize = static_cast<std::size_t>(static_cast<int64_t>(shifted));
    auto fileCount = static_cast<std::size_t>(maxFiles < 0 ? 0 : maxFiles);

    auto logger = spdlog::synchronous_factory::create<tsy::logging::rotating_file_sink_mt>(
        g_processName, path, maxSize, fileCount, false);
    if (!logger) return;
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::err);
    spdlog::set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, "\r\n"));
    std::atomic_store(&g_processLogger, logger);
    g_processLoggerRaw.store(logger.get(), std::memory_order_release);
    m_initialized = true;
    m_processLoggerInitialized = true;
  } catch (...) {
  }
}

void VrLogger::Log(LOG_MESSAGE_LEVEL level, std::string tag, std::string text) {
  try {
    spdlog::logger* logger = g_processLoggerRaw.load(std::memory_order_acquire);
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
  std::lock_guard<std::recursive_mutex> lock(g_initMutex);
  if (!tsy::logging::GetCurrentProcessName(g_processName)) g_processName = "process";
  if (g_processName == kContainerProcess) return;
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
    if (auto logger = ProcessLogger()) logger->flush();
  } catch (...) {
  }
}

std::string TsyGetLogFilePath() { return tsy::logging::GetCommonAppDataPath(); }
