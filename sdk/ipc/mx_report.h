// Analytics reports: sent once, fire and forget, their reply object kept in the
// pending list until the reply comes.
#pragma once

#include <string>

#include "sdk/ipc/base_ipc_callback.h"

namespace tsy {

class MXReporter {
 public:
  static MXReporter* GetInstance();
  void Report(const char* body);
};

class MXReportIPCCallBack : public BaseIPCCallBack {
 public:
  // The reply is not read: it only ends the report.
  void OnReply(std::string& reply) override;
};

}  // namespace tsy
