// The IPC client library: one connection per process to TessalyService, requests
// answered by replies, and broadcasts from the service.
//
// Threads: replies reach IPCCallBack::OnReply on a pool of library threads (a
// callback may block; the pool grows), broadcasts reach the registered handler on
// one library thread in the order they arrived. No callback runs with a library
// lock held, so a callback may send again.
//
// Memory: the reply and broadcast texts the library holds for delivery (queued or
// being delivered) are bounded in bytes. A broadcast that does not fit is dropped;
// a reply that does not fit fails its request (see SendIPCMessageAsyn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#if defined(_WIN32)
#  if defined(TESSALY_BUILDING_IPCMESSAGE)
#    define TESSALY_IPC_API __declspec(dllexport)
#  else
#    define TESSALY_IPC_API __declspec(dllimport)
#  endif
#else
#  define TESSALY_IPC_API __attribute__((visibility("default")))
#endif
#define TESSALY_IPC_C_API extern "C" TESSALY_IPC_API

namespace tsy::ipc {
class ClientCore;
}

// One message: a request the caller sends, or a broadcast handed to a handler.
// For a broadcast, `data` is valid only during the handler's call.
struct TagIPCMessageItem {
  int32_t source;       // 0x710000
  int32_t destination;  // 0x700000
  int32_t messageType;  // 0x80034 request, 0x80035 broadcast
  int32_t route;        // 0x660008
  int32_t sequence;     // -1
  int32_t messageId;
  uint32_t dataLength;  // terminating NUL included
  char* data;           // NUL-terminated text; read up to the first NUL
  bool valid;
};

// The record a synchronous send fills with the reply text.
struct TagIPCMessageItemRecv {
  int32_t source = -1;
  int32_t destination = -1;
  int32_t messageType = -1;
  int32_t route = -1;
  int32_t messageId = -1;
  int32_t status = 0;
  std::string data;
};

static_assert(sizeof(void*) != 8 || sizeof(TagIPCMessageItem) == 48, "message record layout");
static_assert(sizeof(void*) != 8 || offsetof(TagIPCMessageItem, dataLength) == 24, "message record layout");
static_assert(sizeof(void*) != 8 || offsetof(TagIPCMessageItem, data) == 32, "message record layout");
static_assert(sizeof(void*) != 8 || offsetof(TagIPCMessageItem, valid) == 40, "message record layout");
static_assert(offsetof(TagIPCMessageItem, messageType) == 8 && offsetof(TagIPCMessageItem, messageId) == 20,
              "message record layout");
static_assert(sizeof(void*) != 8 || sizeof(TagIPCMessageItemRecv) == 56, "reply record layout");
static_assert(sizeof(void*) != 8 || offsetof(TagIPCMessageItemRecv, data) == 24, "reply record layout");

// Base of the objects that receive the reply of an asynchronous send.
class TESSALY_IPC_API IPCCallBack {
 public:
  IPCCallBack();
  // Called exactly once for an accepted send (unless its completion notice, or
  // the client's destruction, came first), on a library thread: with the
  // service's reply, or with an empty text when the library gave up on it.
  virtual void OnReply(std::string& reply) = 0;
  virtual ~IPCCallBack();
};

class TESSALY_IPC_API TessalyIPCMessageClient {
 public:
  using MessageHandler = std::function<void(TagIPCMessageItem&)>;

  // One client per process; the free functions below act on the latest one made.
  // Its destruction (the library's unload) starts no callback: replies and
  // give-ups still queued are dropped; only an OnReply already running finishes.
  // The arguments (0x700000, true, true) are taken as given: this client always
  // connects on first use and reconnects after the service goes away.
  TessalyIPCMessageClient(int role, bool lazyConnect, bool reconnect);
  ~TessalyIPCMessageClient();
  TessalyIPCMessageClient(const TessalyIPCMessageClient&) = delete;
  TessalyIPCMessageClient& operator=(const TessalyIPCMessageClient&) = delete;

  // Broadcasts of `messageType` go to `handler` from now on, across stops and starts.
  void RegisterMessageCallback(int messageType, MessageHandler handler);

  // Blocks at most `limitMs`. True with the reply text in `recv.data`; false when
  // not connected, on a write error or when the limit passed (a late reply is dropped).
  bool SendIPCMessage(TagIPCMessageItem& item, int route, TagIPCMessageItemRecv& recv,
                      unsigned int limitMs) const;

  // Returns at once. False: nothing was sent and `callback` is not kept (a text
  // over the frame limit is refused so). True: `callback->OnReply` runs exactly
  // once, on a reply thread: with the reply when it comes within `limitMs`, or
  // with an empty text when the library gives up on the request (its limit passed,
  // its connection lost after the send, the client stopped, or its reply too big
  // for what the library may hold); a reply after that is dropped. The
  // exceptions: a TessalyNotifyComplete of the id before the call began cancels
  // it, and so does the client's destruction. After OnReply has returned the
  // library does not touch `callback`.
  bool SendIPCMessageAsyn(TagIPCMessageItem& item, int route, IPCCallBack* callback,
                          unsigned int limitMs) const;

 private:
  std::shared_ptr<tsy::ipc::ClientCore> core_;
};

// Disconnects and gives up on every request in flight: each one's OnReply still
// runs once (queued replies, then the empty give-ups) on the reply threads, which
// then end. Queued broadcasts are dropped; registered handlers are kept. Waits for
// no callback, so a callback may call it.
TESSALY_IPC_C_API void TessalyStopIPCClient();
// Runs a stopped client again.
TESSALY_IPC_C_API void TessalyStartIPCClient();
// The request `messageId` is over: a delivery not yet begun (its reply or its
// give-up) is cancelled, a running OnReply of that id is waited for, and the
// service is told. On return the caller may delete the request's callback object.
TESSALY_IPC_C_API void TessalyNotifyComplete(int messageId);
