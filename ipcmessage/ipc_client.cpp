// The exported client: records in, texts out, and the free functions that act on
// the process's client.
#include <cstring>

#include "ipcmessage/client_core.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tessaly/ipc_message.h"

namespace {

tsy::platform::Mutex g_currentMutex;
std::weak_ptr<tsy::ipc::ClientCore> g_current TSY_GUARDED_BY(g_currentMutex);

// The record's text: up to its first NUL, never past its stated length.
std::string ItemText(const TagIPCMessageItem& item) {
  if (!item.data) return std::string();
  const void* nul = std::memchr(item.data, '\0', item.dataLength);
  size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - item.data) : item.dataLength;
  return std::string(item.data, n);
}

}  // namespace

std::shared_ptr<tsy::ipc::ClientCore> tsy::ipc::CurrentClientCore() {
  tsy::platform::MutexLock lock(g_currentMutex);
  return g_current.lock();
}

IPCCallBack::IPCCallBack() = default;
IPCCallBack::~IPCCallBack() = default;

TessalyIPCMessageClient::TessalyIPCMessageClient(int /*role*/, bool /*lazyConnect*/, bool /*reconnect*/)
    : core_(std::make_shared<tsy::ipc::ClientCore>()) {
  tsy::platform::MutexLock lock(g_currentMutex);
  g_current = core_;
}

// The core stops when its last user lets go (a free function may hold it briefly).
TessalyIPCMessageClient::~TessalyIPCMessageClient() = default;

void TessalyIPCMessageClient::RegisterMessageCallback(int messageType, MessageHandler handler) {
  if (!handler) return;
  core_->SetHandler(messageType, [handler = std::move(handler)](int type, std::string& data) {
    // The delivery's own text, NUL-terminated, lent to the record without a copy.
    TagIPCMessageItem item{};
    item.source = 0x710000;
    item.destination = 0x700000;
    item.messageType = type;
    item.route = 0x660008;
    item.sequence = -1;
    item.messageId = 0;
    item.dataLength = static_cast<uint32_t>(data.size() + 1);
    item.data = &data[0];
    item.valid = true;
    handler(item);
  });
}

bool TessalyIPCMessageClient::SendIPCMessage(TagIPCMessageItem& item, int /*route*/, TagIPCMessageItemRecv& recv,
                                             unsigned int limitMs) const {
  std::string reply;
  if (!core_->Call(item.messageType, item.messageId, ItemText(item), limitMs, reply)) return false;
  recv.messageType = item.messageType;
  recv.messageId = item.messageId;
  recv.data = std::move(reply);
  return true;
}

bool TessalyIPCMessageClient::SendIPCMessageAsyn(TagIPCMessageItem& item, int /*route*/, IPCCallBack* callback,
                                                 unsigned int limitMs) const {
  return core_->Post(item.messageType, item.messageId, ItemText(item), limitMs, callback);
}

void TessalyStopIPCClient() {
  if (auto client = tsy::ipc::CurrentClientCore()) client->Stop();
}

void TessalyStartIPCClient() {
  if (auto client = tsy::ipc::CurrentClientCore()) client->Start();
}

void TessalyNotifyComplete(int messageId) {
  if (auto client = tsy::ipc::CurrentClientCore()) client->Complete(messageId);
}
