// A caller's header and body as the request exports take them: the bytes up to
// the first NUL are the header, the rest the body (up to its own NUL).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/codec/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string header = input.substr(0, input.find('\0'));
  std::string body = header.size() < input.size() ? input.substr(header.size() + 1) : std::string();

  tsy::JsonCodec codec;
  tsy::ReplyStatus status;
  std::string completed = codec.CompleteCallerHeader(input, status);
  // A completed header is either nothing or the member text the request is built from.
  if (!completed.empty() && (completed.compare(0, 10, "\"header\":{") != 0 || completed.back() != ','))
    __builtin_trap();

  tsy::ReplyStatus built;
  std::string text = codec.BuildRequestText(header.c_str(), body.c_str(), built);
  if (!text.empty() && text.compare(0, 10, "{\"header\":") != 0) __builtin_trap();
  return 0;
}
