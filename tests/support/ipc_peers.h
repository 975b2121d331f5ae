// What the IPC tests share: a place for the endpoint, and a countdown to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace tsy::test {

// A fresh endpoint no other test uses: a socket path in a new private folder on
// the host, a pipe name of this process on Windows.
std::string FreshEndpoint();
void SetEnvironment(const std::string& name, const std::string& value);

// Counts events; waiters wake when the count reaches their target. The limit is a
// guard against a hang, not a timing assumption.
class Counter {
 public:
  void Add(size_t n = 1) {
    std::lock_guard<std::mutex> lock(mu_);
    count_ += n;
    cv_.notify_all();
  }
  size_t Value() const {
    std::lock_guard<std::mutex> lock(mu_);
    return count_;
  }
  bool WaitFor(size_t target, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return count_ >= target; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  size_t count_ = 0;
};

// A service that accepts every connection at its endpoint and never reads from
// it, with small buffers, so a client's write soon finds the way full.
class SilentPeer {
 public:
  explicit SilentPeer(const std::string& endpoint);
  ~SilentPeer();  // closes every connection
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  bool listening() const;
  // Waits, 20 s at most, until the newest connection holds bytes nobody read.
  bool WaitForUnread();
  Counter connections;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A service that listens at its endpoint and never takes a connection, with no room
// left for one: its backlog filled by connections of its own on the host, its only
// pipe instance held by a client of its own on Windows.
class UnansweringPeer {
 public:
  explicit UnansweringPeer(const std::string& endpoint);
  ~UnansweringPeer();  // as Release
  UnansweringPeer(const UnansweringPeer&) = delete;
  UnansweringPeer& operator=(const UnansweringPeer&) = delete;

  // Whether a client's connect now finds no room.
  bool full() const;
  // Closes the endpoint and its connections, which ends any connect still waiting.
  void Release();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsy::test
