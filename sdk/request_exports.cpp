// The request exports: texts in, results later through the caller's callback
// (the core update request: no result at all).
#include <initializer_list>
#include <memory>
#include <string>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/mx_report.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/update/update_tsy_ipc_callback.h"
#include "tessaly/base_sdk.h"

using tsy::JsonCodec;
using tsy::RequestManager;

namespace {

// A null text is one that cannot be read: the request fails as one that does not
// parse, before anything is queued.
bool Readable(std::initializer_list<const char*> texts, BaseSDKCallBack* callback) {
  for (const char* text : texts) {
    if (text == nullptr) {
      RequestManager::FailAtOnce(callback, tsy::kCodeDataFormatError, tsy::kTextDataFormatError);
      return false;
    }
  }
  return true;
}

}  // namespace

void SendRequest(const char* header, const char* body, BaseSDKCallBack* callback) {
  if (!Readable({header, body}, callback)) return;
  RequestManager::GetInstance()->SendRequest(header, body, callback);
}

void SendRequestAsyn(const char* header, const char* body, BaseSDKCallBack* callback, int timeoutMs) {
  if (!Readable({header, body}, callback)) return;
  RequestManager::GetInstance()->SendRequestAsyn(header, body, callback, timeoutMs);
}

void GetLkpServiceUrl(const char* serviceName, const char* key, BaseSDKCallBack* callback, int timeoutMs) {
  if (!Readable({serviceName, key}, callback)) return;
  JsonCodec codec;
  std::string header;
  std::string body;
  codec.BuildLkpHeader(header);
  codec.BuildLkpBody(body, serviceName, key);
  RequestManager::GetInstance()->SendRequestAsyn(header, body, callback, timeoutMs);
}

void ReportMXMessage(const char* body) {
  if (body) tsy::MXReporter::GetInstance()->Report(body);
}

void CheckAndUpdateTessaly() {
  using namespace tsy;
  RequestInfo info;
  info.srv_name = kSrvNameFramework;
  std::string text;
  JsonCodec().ComposeUpdateKit(info, text);
  ClientManager* client = ClientManager::GetInstance();
  auto request = std::make_unique<UpdateTsyIPCCallBack>();
  // A sent one stays the library's until its OnReply has run; one that could not
  // be sent goes at once.
  if (client->SendMessageAsyn(text, *request)) client->AdoptRequest(std::move(request));
}
