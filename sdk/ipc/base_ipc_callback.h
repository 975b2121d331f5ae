// One request to the service: its texts, its flags, and its completion.
//
// Ownership: once queued, a request belongs to the request manager's pending list;
// only the dispatcher deletes it, after it is finished and no OnReply runs in it.
//
// One completion per request: whoever completes it (reply handler, time-out
// watcher, kit-update reply, dispatcher re-entry) first claims it with TryClaim;
// a request that another thread claimed is left alone. The client's OnResult has
// returned before `finished` is set, so nothing deletes a request the client has
// not yet seen complete.
//
// The flags, and who may change them ("pending lock": g_pendingMutex; "claim":
// the one caller whose TryClaim succeeded; "before queuing": set before AddCallBack,
// whose lock publishes it to every later reader):
//
//   flag              set by                                cleared by                     under
//   direct            the maker (kit update, analytics)     never                          before queuing
//   synchronous       RequestManager::SendRequest           never                          before queuing
//   sent              the dispatcher, before the send       OnKitUpdated (send again)      dispatcher; pending lock
//   awaitingDecision  HandleUpdateCodes (in the reply)      OnReply, before the decision   the reply's thread
//   decision          OnUpdateConfirm, SetUserUpdateChoice  never (-1 until decided)       pending lock
//   waitingKitUpdate  the kit-update reply (ActOnPending)   OnKitUpdated (kit arrived)     pending lock
//   kitUpdateFailed   OnKitUpdated (kit missing)            never                          pending lock
//   claimed_          TryClaim                              never                          (the watcher: pending lock)
//   finished          CompleteClaimed after OnResult; the   never                          claim (own requests:
//                     library's own requests in OnReply                                    their reply)
//   messageId         SendMessageAsyn, before the send      the dispatcher, on a new send  dispatcher alone
//   replyCalls_       ReplyScope, for each OnReply          ReplyScope                     none (a counter)
//   listed            AddCallBack                           Retire, as the list drops it   incoming lock; pending lock
//
// Every flag is sequentially consistent (the default), so a flag set before a wake-up
// (Notify, an event) is seen by the woken thread; none relies on a weaker order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"
#include "sdk/codec/json_codec.h"
#include "sdk/records.h"
#include "tessaly/callbacks.h"
#include "tessaly/ipc_message.h"

namespace tsy {

struct RequestResult {
  int32_t code = 0;
  std::string codeText = "0";
  std::string message = "success";
  std::string header;
  std::string body;
};

// The status, header and body of a reply the library makes up for a local failure.
struct LocalError {
  ReplyStatus status;
  std::string header;
  std::string body;
};
LocalError MakeLocalError(const std::string& code, const std::string& reason);

class BaseIPCCallBack : public IPCCallBack {
 public:
  BaseIPCCallBack();
  void OnReply(std::string& reply) override;
  ~BaseIPCCallBack() override;

  void Complete(const ReplyStatus& status, const std::string& body, const std::string& header);
  void CompleteWithError(const std::string& code, const std::string& reason);
  // Through the request manager's update-code handler (update_code_handler.h).
  bool HandleUpdateCodes(const std::string& header, JsonCodec* codec);
  void HandleUpdateDecision(JsonCodec* codec);
  void FreeReplyTexts(JsonCodec* codec, char* body, char* header);

  // True for the one caller that may complete the request.
  bool TryClaim() { return !claimed_.exchange(true); }
  bool IsClaimed() const { return claimed_.load(); }
  // Complete, for a caller that has claimed the request already.
  void CompleteClaimed(const ReplyStatus& status, const std::string& body, const std::string& header);
  void CompleteClaimedWithError(const std::string& code, const std::string& reason);
  // Whether an OnReply runs in this request now; the dispatcher retires it only at 0.
  bool ReplyRunning() const { return replyCalls_.load() > 0; }
  // Whether this is a kit-update request made on `request`'s behalf; the request
  // manager asks it of each pending request, so it need not know the kinds.
  virtual bool IsKitUpdateFor(const BaseIPCCallBack& /*request*/) const { return false; }

  // Never the same for two requests of one process: where a request is found by
  // its address, this tells it from a later one that took the same memory.
  const uint64_t serial;
  BaseSDKCallBack* userCallBack = nullptr;
  RequestInfo requestInfo;
  std::string headerText;
  // The header read once when the request was made; its text is built from it at each send.
  PreparedHeader preparedHeader;
  std::string bodyText;
  std::string prebuiltMessage;
  uint32_t startTick = 0;
  uint32_t elapsed = 0;
  uint32_t timeoutMs = 0;
  // The flags (see the table above), each with why its (sequentially consistent) order is enough:
  std::atomic<bool> sent{false};              // the dispatcher's, or cleared under the pending lock before Notify
  std::atomic<bool> direct{false};            // set before queuing: AddCallBack's lock publishes it
  std::atomic<bool> waitingKitUpdate{false};  // changed under the pending lock; other reads only choose a path
  std::atomic<bool> kitUpdateFailed{false};   // set under the pending lock before Notify wakes the dispatcher
  std::atomic<bool> synchronous{false};       // set before queuing: AddCallBack's lock publishes it
  std::atomic<bool> awaitingDecision{false};  // set before the prompt or kit update whose answer reads it
  // Set after the client's OnResult returned: its seq_cst store publishes the result to the retiring dispatcher.
  std::atomic<bool> finished{false};
  std::atomic<int32_t> decision{-1};  // set under the pending lock before Notify wakes the dispatcher
  // Whether the pending list holds the request. Read without a lock only by the
  // request's own OnReply: it is set before the send, and cleared after the
  // completion notice, which waits for a running OnReply.
  std::atomic<bool> listed{false};
  // Waits in the dispatcher's queue of unsent requests. Under the pending lock only.
  bool awaitsFirstSend = false;
  // Shared with the synchronous caller that waits on it, so neither outlives the other's use.
  std::shared_ptr<platform::Event> doneEvent;
  std::string kitName;
  RequestResult result;
  // Stored before the send, as the reply may come at once: seq_cst orders it before
  // the IPC client sees the request.
  std::atomic<int32_t> messageId{0};
  // Ids of the sends before the latest (a request sent again after a kit update):
  // each is held until its completion notice. The dispatcher's alone.
  std::vector<int32_t> earlierMessageIds;

 protected:
  // Marks an OnReply as running for its whole scope. When the last one leaves a
  // finished request, the dispatcher is woken to retire it.
  class ReplyScope {
   public:
    explicit ReplyScope(BaseIPCCallBack& request);
    ~ReplyScope();
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

   private:
    BaseIPCCallBack& request_;
  };

 private:
  // One exchange decides the one completer: any order would do, as only atomicity counts.
  std::atomic<bool> claimed_{false};
  // Read by the dispatcher before it frees the request: seq_cst orders the leaving
  // OnReply's last touch before that read.
  std::atomic<int> replyCalls_{0};
};

}  // namespace tsy
