// A byte stream to the peer: a Unix domain socket on the host, a named pipe on
// Windows. One reader thread and any number of writers (serialised by the caller)
// may use a stream at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tsy::ipc {

class Stream {
 public:
  virtual ~Stream() = default;
  // Fills `buf` with exactly `n` bytes; false at end of stream, on error or after Shutdown.
  virtual bool ReadExact(void* buf, size_t n) = 0;
  // Reads what has come, at least one byte and at most `n` (n > 0), waiting only
  // while nothing has: 0 at end of stream, on error or after Shutdown. A stream
  // that only reads exactly reads one byte, so it never waits for bytes that may
  // not come.
  virtual size_t ReadSome(void* buf, size_t /*n*/) { return ReadExact(buf, 1) ? 1 : 0; }
  // Writes all `n` bytes; false on error, after Shutdown, or once more than
  // `limitMs` passed on the tick count (a peer that stopped reading). A write that
  // failed may have sent part of the bytes: the stream is then of no further use.
  virtual bool WriteAll(const void* buf, size_t n, uint32_t limitMs) = 0;
  // Wakes a blocked ReadExact or WriteAll on any thread, which then fails; callable
  // from any thread, more than once. The stream is closed by its destructor.
  virtual void Shutdown() = 0;

 protected:
  // ReadExact for a stream that reads through ReadSome.
  bool ReadExactBySome(void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
      const size_t got = ReadSome(p, n);
      if (got == 0) return false;
      p += got;
      n -= got;
    }
    return true;
  }
};

// Where the service listens: $TESSALY_IPC_ENDPOINT, else the platform's default.
// `explicitlyNamed` tells whether the variable named it.
std::string ServiceEndpoint(bool& explicitlyNamed);

// Connects to the endpoint and checks that the peer may be trusted (see the
// platform files). Null, with a reason in `why`, when there is no service or it
// fails the checks.
std::unique_ptr<Stream> ConnectToService(const std::string& endpoint, bool explicitlyNamed,
                                         std::string& why);

}  // namespace tsy::ipc
