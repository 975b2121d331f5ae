// The stand-in service: listens at an endpoint, records every frame it receives,
// and answers requests as its responder says. Tests drive it directly: scripted
// replies, delays, no reply, broadcasts and raw bytes on demand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipcmessage/wire_format.h"

namespace tsy::stub {

class Listener;

struct Received {
  ipc::FrameKind kind;
  int32_t type;
  int32_t id;
  std::string text;
};

// What to do with one request.
struct Response {
  std::optional<std::string> reply;  // nullopt: no reply
  uint32_t delay_ms = 0;             // before the reply (and the broadcasts)
  std::vector<std::string> broadcasts;  // to every connected client, after the reply
  uint32_t broadcast_delay_ms = 0;      // between the reply and the broadcasts
  int32_t broadcast_type = 0x80035;
};

class StubServer {
 public:
  using Responder = std::function<Response(const Received& request)>;
  using Observer = std::function<void(const Received& frame)>;

  explicit StubServer(std::string endpoint);
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  // Set before Start. Without a responder no request is answered.
  void SetResponder(Responder responder);
  // Called on a connection's thread for every frame received, after it is recorded.
  void SetObserver(Observer observer);
  // Called once per accepted connection, on the accept thread.
  void SetOnConnect(std::function<void()> on_connect);

  bool Start(std::string* why);
  // Closes the endpoint and every connection; joins every thread of the server.
  void Stop();

  // Replies to request `id` on the connection it came from; false when that is gone.
  bool Reply(int32_t id, const std::string& text);
  // To every connected client.
  void Broadcast(int32_t type, const std::string& text);
  void SendRaw(const std::string& bytes);
  // Closes every connection; the endpoint stays open for new ones.
  void DropClients();
  // Runs `action` on the server's timer thread after `delay_ms` of real time.
  void Schedule(uint32_t delay_ms, std::function<void()> action);

  std::vector<Received> Frames() const;
  // Waits, at most `limit_ms`, until `count` frames have been received.
  bool WaitForFrames(size_t count, uint32_t limit_ms) const;
  // Waits, at most `limit_ms`, until a request of `id` has been received.
  bool WaitForRequest(int32_t id, uint32_t limit_ms) const;
  // Waits, at most `limit_ms`, until `count` connections have been accepted in all.
  bool WaitForConnections(size_t count, uint32_t limit_ms) const;

 private:
  struct Connection;
  struct Timer;

  void AcceptLoop();
  void ServeConnection(std::shared_ptr<Connection> connection);
  void Handle(const std::shared_ptr<Connection>& connection, const Received& frame);
  std::vector<std::shared_ptr<Connection>> Live() const;
  void ReapLocked(std::vector<std::thread>* done);

  const std::string endpoint_;
  Responder responder_;
  Observer observer_;
  std::function<void()> on_connect_;
  std::unique_ptr<Listener> listener_;
  std::thread accept_thread_;
  std::unique_ptr<Timer> timer_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::list<std::shared_ptr<Connection>> connections_;
  std::map<int32_t, std::weak_ptr<Connection>> requesters_;
  std::vector<Received> frames_;
  size_t accepted_ = 0;
};

}  // namespace tsy::stub
