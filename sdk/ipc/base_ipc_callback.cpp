#include "sdk/ipc/base_ipc_callback.h"

#include <cstdlib>
#include <memory>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/ipc/update_code_handler.h"

namespace tsy {

BaseIPCCallBack::ReplyScope::ReplyScope(BaseIPCCallBack& request) : request_(request) { ++request_.replyCalls_; }

BaseIPCCallBack::ReplyScope::~ReplyScope() {
  // Read before leaving: once the count is 0 the dispatcher may delete the request.
  bool finished = request_.finished.load();
  uint64_t serial = request_.serial;
  if (--request_.replyCalls_ == 0 && finished) RequestManager::GetInstance()->NotifyFinished(serial);
}

namespace {
// Only atomicity counts: a serial tells requests apart and orders nothing.
std::atomic<uint64_t> g_nextSerial{1};
}  // namespace

BaseIPCCallBack::BaseIPCCallBack() : serial(g_nextSerial++) {}

BaseIPCCallBack::~BaseIPCCallBack() = default;

void BaseIPCCallBack::OnReply(std::string& reply) {
  ReplyScope scope(*this);
  if (RequestManager::GetInstance()->IsNotPending(this) || finished) return;
  auto codec = std::make_unique<JsonCodec>();
  if (kitUpdateFailed) {
    CompleteWithError(kSvcCodeUpdateFailed, kSvcTextUpdateFailed);
  } else if (awaitingDecision) {
    awaitingDecision = false;
    HandleUpdateDecision(codec.get());
  } else if (reply.empty()) {
    CompleteWithError(kCodeServiceResponseError, kTextServiceResponseError);
  } else {
    ReplyStatus status;
    char* body = nullptr;
    char* header = nullptr;
    codec->ParseReply(reply.c_str(), body, header, status);
    if (status.status_code == kCodeSuccess) {
      // Both texts are there: a missing block is reported as a failed parse.
      std::string bodyText(body);
      std::string headerText(header);
      if (!HandleUpdateCodes(headerText, codec.get())) Complete(status, bodyText, headerText);
    } else {
      CompleteWithError(status.error_code, status.error_reason);
    }
    FreeReplyTexts(codec.release(), body, header);
  }
}

void BaseIPCCallBack::Complete(const ReplyStatus& status, const std::string& body, const std::string& header) {
  if (TryClaim()) CompleteClaimed(status, body, header);
}

void BaseIPCCallBack::CompleteClaimed(const ReplyStatus& status, const std::string& body,
                                      const std::string& header) {
  result.codeText = status.error_code;
  result.code = std::atoi(result.codeText.c_str());
  result.body = body;
  result.header = header;
  // Finished even when OnResult throws: the client has seen its one result, and
  // a claimed request that never finished would stay pending (and its
  // synchronous caller blocked) for good.
  // A synchronous caller is released here, not at the retire: its OnResult has
  // returned, and nothing touches its callback after. What the set needs is
  // taken before `finished`, after which the dispatcher may free the request.
  struct Finish {
    BaseIPCCallBack& request;
    ~Finish() {
      request.elapsed = TicksSince(request.startTick);
      const uint64_t serial = request.serial;
      std::shared_ptr<platform::Event> done = request.synchronous ? request.doneEvent : nullptr;
      request.finished = true;
      RequestManager::GetInstance()->NotifyFinished(serial);
      if (done) done->Set();
    }
  } finish{*this};
  if (userCallBack)
    userCallBack->OnResult(result.code, result.codeText.c_str(), result.header.c_str(), result.body.c_str());
}

LocalError MakeLocalError(const std::string& code, const std::string& reason) {
  LocalError e;
  JsonCodec codec;
  codec.FillStatus(code, reason, e.status);
  codec.BuildErrorHeader(e.status, e.header);
  codec.BuildEmptyBody(e.body);
  return e;
}

void BaseIPCCallBack::CompleteWithError(const std::string& code, const std::string& reason) {
  if (TryClaim()) CompleteClaimedWithError(code, reason);
}

void BaseIPCCallBack::CompleteClaimedWithError(const std::string& code, const std::string& reason) {
  LocalError e = MakeLocalError(code, reason);
  CompleteClaimed(e.status, e.body, e.header);
}

bool BaseIPCCallBack::HandleUpdateCodes(const std::string& header, JsonCodec* codec) {
  return RequestManager::GetInstance()->updateCodeHandler().HandleUpdateCodes(*this, header, *codec);
}

void BaseIPCCallBack::HandleUpdateDecision(JsonCodec* /*codec*/) {
  RequestManager::GetInstance()->updateCodeHandler().HandleUpdateDecision(*this);
}

void BaseIPCCallBack::FreeReplyTexts(JsonCodec* codec, char* body, char* header) {
  delete codec;
  std::free(body);
  std::free(header);
}

}  // namespace tsy
