// The synchronous queries: answered by their return value, sent straight through
// the IPC client manager, past the request manager.
#include <cstdlib>
#include <cstring>
#include <string>

#include <json/json.h>

#include "sdk/codec/json_codec.h"
#include "sdk/codec/json_read.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/client_manager.h"
#include "tessaly/base_sdk.h"

namespace tsy {

namespace {

// body.<member> of a reply, when the reply and its body are objects; null otherwise.
Json::Value BodyMember(const std::string& reply, const char* member) {
  Json::Value doc;
  if (!ParseJson(reply, doc) || !doc.isObject()) return Json::Value();
  const Json::Value& body = doc["body"];
  return body.isObject() && body.isMember(member) ? body[member] : Json::Value();
}

std::string Query(const std::string& text) {
  std::string reply;
  ClientManager::GetInstance()->SendMessageSync(text, reply);
  return reply;
}

}  // namespace

int ParseCheckPermissionResult(const std::string& reply) {
  Json::Value value = BodyMember(reply.c_str(), "checkPermissionResult");
  return value.isString() ? std::atoi(value.asCString()) : -1;
}

int ParseForceUpdateResult(const std::string& reply) {
  Json::Value value = BodyMember(reply.c_str(), "forceUpdate");
  if (!value.isString()) return 0;
  int status = std::atoi(value.asCString());
  return status >= 0 && status <= 2 ? status : 0;
}

}  // namespace tsy

using namespace tsy;

bool CheckPermission(const char* permission, const char* clientId) {
  if (!permission || !clientId) return false;
  std::string text;
  JsonCodec().ComposeCheckPermission(RequestInfo(), text, permission, clientId);
  return ParseCheckPermissionResult(Query(text)) == 1;
}

int CheckPermissionList(const char* body, char* out, int outSize) {
  if (!body || !out || outSize < 1) return -1;
  std::string text;
  JsonCodec().ComposeCheckPermissionList(RequestInfo(), text, body);
  std::string reply = Query(text);
  if (static_cast<size_t>(outSize) <= reply.size()) return static_cast<int>(reply.size() + 1);
  std::memcpy(out, reply.c_str(), reply.size() + 1);
  return 0;
}

int GetForceUpdateStatus(const char* kitName) {
  if (!kitName) return 0;
  std::string text;
  JsonCodec().ComposeGetForceUpdate(RequestInfo(), text, kitName);
  return ParseForceUpdateResult(Query(text));
}

int CheckBaseSdkVersion() {
  constexpr int kComparedChars = 5;
  std::string version;
  ReadVridRegValue(kRegVersion, version);
  return version.empty() || PrefixLess(version, "6.2.0.300", kComparedChars) ? 1 : 0;
}
