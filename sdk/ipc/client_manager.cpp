#include "sdk/ipc/client_manager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/tick.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/base_ipc_callback.h"

namespace tsy {

namespace {

// A request message with a fresh id and a copy of the text, freed with the item.
struct RequestMessage {
  explicit RequestMessage(const std::string& text)
      : data(new (std::nothrow) char[text.size() + 1]),
        item{ClientManager::kSource, ClientManager::kClientId, ClientManager::kRequestType, ClientManager::kRoute, -1,
             MakeRandomId(), 0, nullptr, true} {
    if (data) {
      std::memcpy(data.get(), text.c_str(), text.size() + 1);
      item.data = data.get();
      item.dataLength = static_cast<uint32_t>(text.size() + 1);
    }
  }
  std::unique_ptr<char[]> data;
  TagIPCMessageItem item;
};

// The IPC library refuses an id that is still reserved (until the completion
// notice of the request that holds it), and the nine-byte ids clash now and then
// when many requests are out: a refused send is tried again with a fresh id, a few
// times, so no request is lost to an unlucky draw (an asynchronous one with no
// time-out would otherwise wait for good).
constexpr int kSendAttempts = 4;

template <typename Send>
bool SendWithFreshIds(RequestMessage& message, Send send) {
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    if (attempt > 0) message.item.messageId = MakeRandomId();
    if (send(message.item)) return true;
  }
  return false;
}

}  // namespace

ClientManager::ClientManager() : list_(std::make_unique<BroadcastCallBackList>()) {}

ClientManager::~ClientManager() {
  if (clientOutlived_) {
    // Threads of the IPC library may still reach these objects.
    for (auto& c : ownedCallbacks_) c.release();
    for (auto& r : ownedRequests_) r.release();
    list_.release();
    client_.release();
    return;
  }
  client_.reset();  // first: its threads reach the objects below until they stop
}

TessalyIPCMessageClient* ClientManager::Client() {
  platform::MutexLock lock(clientMutex_);
  return client_.get();
}

void ClientManager::Start() {
  if (started_) return;
  if (Client()) {
    TessalyStartIPCClient();
  } else {
    std::unique_ptr<TessalyIPCMessageClient> made(new (std::nothrow) TessalyIPCMessageClient(kClientId, true, true));
    TessalyIPCMessageClient* client = made.get();
    {
      platform::MutexLock lock(clientMutex_);
      client_ = std::move(made);
    }
    if (client) client->RegisterMessageCallback(kBroadcastType, [this](TagIPCMessageItem& item) { OnMessage(item); });
  }
  started_ = true;  // from here a stop has a client to stop
}

void ClientManager::Stop() {
  if (!started_) return;
  list_->Clear();
  if (Client()) TessalyStopIPCClient();
  started_ = false;
}

void ClientManager::OnMessage(TagIPCMessageItem& item) {
  if (item.messageType != kBroadcastType) return;
  std::string text = item.data ? std::string(item.data) : std::string();
  list_->NotifyAll(text);
}

void ClientManager::NotifyComplete(int messageId) {
  if (Client()) TessalyNotifyComplete(messageId);
}

void ClientManager::SendMessageSync(const std::string& text, std::string& reply) {
  RequestMessage message(text);
  TagIPCMessageItemRecv recv;
  TessalyIPCMessageClient* client = Client();
  // A refused id is refused at once: the tries share one limit, so a try after a
  // limit that passed is no try at all.
  const uint32_t start = platform::TickCount();
  bool answered = client && SendWithFreshIds(message, [&](TagIPCMessageItem& item) {
                    const uint32_t spent = TicksSince(start);
                    return spent < kSendLimitMs && client->SendIPCMessage(item, kRoute, recv, kSendLimitMs - spent);
                  });
  if (answered && !recv.data.empty()) reply.assign(recv.data.c_str());
}

bool ClientManager::SendMessageAsyn(const std::string& text, BaseIPCCallBack& request) {
  RequestMessage message(text);
  TessalyIPCMessageClient* client = Client();
  // A send while no client exists counts as a failed send. The request knows its
  // id before the send, as its reply may come at once.
  bool sent = client && SendWithFreshIds(message, [&](TagIPCMessageItem& item) {
                request.messageId = item.messageId;
                return client->SendIPCMessageAsyn(item, kRoute, &request, kSendLimitMs);
              });
  if (sent) return true;
  // No id of ours: its completion notice would reach whichever request holds it.
  request.messageId = 0;
  return false;
}

void ClientManager::AdoptOwned(OwnedCallBack callback) {
  platform::MutexLock lock(ownedMutex_);
  ownedCallbacks_.push_back(std::move(callback));
}

void ClientManager::AdoptRequest(std::unique_ptr<HeldIPCCallBack> request) {
  platform::MutexLock lock(ownedMutex_);
  ownedRequests_.push_back(std::move(request));
}

void ClientManager::FreeAnswered() {
  std::vector<std::unique_ptr<HeldIPCCallBack>> answered;
  {
    platform::MutexLock lock(ownedMutex_);
    auto held = std::stable_partition(ownedRequests_.begin(), ownedRequests_.end(),
                                      [](const std::unique_ptr<HeldIPCCallBack>& r) { return !r->Answered(); });
    std::move(held, ownedRequests_.end(), std::back_inserter(answered));
    ownedRequests_.erase(held, ownedRequests_.end());
  }
  // The notice waits for the end of an OnReply still returning (its mark is its
  // last act); after it nothing of the client reaches the object. The id stays
  // reserved until then, across stops, so the notice reaches this request alone.
  for (auto& request : answered) NotifyComplete(request->messageId);
}

size_t ClientManager::AdoptedRequestCount() {
  platform::MutexLock lock(ownedMutex_);
  return ownedRequests_.size();
}

bool ClientManager::ShutdownAtUnload(bool mayWait, bool threadsRun) {
  if (!Client()) return false;
  // A client still started has threads of its own that reach the library's
  // objects, and where nothing may wait they cannot be stopped here. A stopped one
  // has none: its destructor has nothing to wait for.
  if (threadsRun || (!mayWait && started_)) {
    clientOutlived_ = true;
    return started_;
  }
  std::unique_ptr<TessalyIPCMessageClient> client;
  {
    platform::MutexLock lock(clientMutex_);
    client = std::move(client_);
  }
  client.reset();  // stops and joins its threads, where it may
  return false;
}

void ClientManager::KeepClientAtUnload() {
  if (Client()) clientOutlived_ = true;
}

}  // namespace tsy
