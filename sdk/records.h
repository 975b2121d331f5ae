// Plain records the SDK client core passes between its modules: a request's header
// fields, a request's status, and a parsed update broadcast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsy {

// The header fields of one request, as the caller's header gave them.
struct RequestInfo {
  std::string version;
  std::string srv_name;
  std::string api_name;
  std::string app_id;
  std::string pkg_name;
  std::string sdk_version;
  std::string session_id;
  std::string transaction_id;
  std::string kitSdkVersion;
  std::string apiLevel;
  std::string reserved;  // kept for the record's layout; nothing reads it
};

// Set only by a local failure; status_code "0" means nothing failed. A reply's
// own status members never land here.
struct ReplyStatus {
  std::string status_code = "0";
  std::string error_code = "0";
  std::string error_reason = "success";
  std::string resolution;
};

struct KitInfo {
  std::string kitName;
  std::string kitVersion;
  int32_t apiLevel = 0;
};

// One update broadcast; isUserAgree stays -1 when the broadcast never names it.
struct UpdateNotifyMsg {
  std::string action;
  int32_t isUserAgree = -1;
  std::string level;
  std::string version;
  std::vector<KitInfo> kits;  // in the broadcast's order
};

}  // namespace tsy
