// A reply text from the service, as the request manager reads it (a C string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/codec/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  tsy::JsonCodec codec;
  tsy::ReplyStatus status;
  char* body = nullptr;
  char* header = nullptr;
  codec.ParseReply(reply.c_str(), body, header, status);
  // Either both texts are made or the status says why not; each is a whole text.
  if ((body == nullptr) != (header == nullptr) && status.status_code != "9000") __builtin_trap();
  if (body != nullptr) (void)std::strlen(body);
  if (header != nullptr) (void)std::strlen(header);
  std::free(body);
  std::free(header);

  std::string code;
  codec.GetErrorCode(reply, code);
  return 0;
}
