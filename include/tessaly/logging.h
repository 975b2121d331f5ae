// The process-wide logger every module of the platform writes through.
//
// Call initTsyLog first; until a logger exists every log and flush call does
// nothing. Lines below info are never written. Messages are written as plain
// text: braces and percent signs reach the file unchanged.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tessaly/export.h"

namespace spdlog {
class logger;
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

enum LOG_MESSAGE_LEVEL {
  LOG_DEBUG = 1,
  LOG_INFO = 2,
  LOG_WARN = 3,
  LOG_ERROR = 4,
};

class TESSALY_API VrLogger {
 public:
  static VrLogger* GetInstance();

  // Creates the process logger once; later calls change nothing.
  void InitProcessLogger(int maxSizeMB, int maxFiles);
  void Log(LOG_MESSAGE_LEVEL level, std::string tag, std::string text);
  void SetLoggerLevel(std::string name, spdlog::level::level_enum level);

  VrLogger(const VrLogger&) = delete;
  VrLogger& operator=(const VrLogger&) = delete;

 private:
  VrLogger();
  ~VrLogger();

  bool m_initialized;
  bool m_processLoggerInitialized;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>> m_loggers;
  std::map<std::string, std::string> m_stringMap;
};

TESSALY_API void initTsyLog(int maxSizeMB, int maxFiles);
TESSALY_API void TSYLOGD(std::string tag, std::string text);
TESSALY_API void TSYLOGI(std::string tag, std::string text);
TESSALY_API void TSYLOGW(std::string tag, std::string text);
TESSALY_API void TSYLOGE(std::string tag, std::string text);
TESSALY_API void SetTsylogLevel(std::string name, spdlog::level::level_enum level);
TESSALY_API void FlushTsyLogFile();
// The common application-data folder itself; empty when it cannot be read.
TESSALY_API std::string TsyGetLogFilePath();
