// A caller's header read into the request's fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/codec/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsy::JsonCodec codec;
  tsy::RequestInfo info;
  codec.ParseRequestHeader(std::string(reinterpret_cast<const char*>(data), size), info);
  return 0;
}
