// The request exports: texts in, results later through the caller's callback.
#include <string>

#include "sdk/codec/json_codec.h"
#include "sdk/ipc/mx_report.h"
#include "sdk/ipc/request_manager.h"
#include "tessaly/base_sdk.h"

using tsy::JsonCodec;
using tsy::RequestManager;

void SendRequest(const char* header, const char* body, BaseSDKCallBack* callback) {
  RequestManager::GetInstance()->SendRequest(header, body, callback);
}

void SendRequestAsyn(const char* header, const char* body, BaseSDKCallBack* callback, int timeoutMs) {
  RequestManager::GetInstance()->SendRequestAsyn(header, body, callback, timeoutMs);
}

void GetLkpServiceUrl(const char* serviceName, const char* key, BaseSDKCallBack* callback, int timeoutMs) {
  JsonCodec codec;
  std::string header;
  std::string body;
  codec.BuildLkpHeader(header);
  codec.BuildLkpBody(body, serviceName, key);
  RequestManager::GetInstance()->SendRequestAsyn(header, body, callback, timeoutMs);
}

void ReportMXMessage(const char* body) { tsy::MXReporter::GetInstance()->Report(body); }
