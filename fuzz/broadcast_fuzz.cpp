// A broadcast text from the service: its action, then the update notice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/codec/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tsy::JsonCodec codec;
  std::string action;
  codec.GetBroadcastAction(text, action);
  tsy::UpdateNotifyMsg msg;
  codec.ParseUpdateNotify(text, msg);
  return 0;
}
