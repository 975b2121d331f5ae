// The request text the library's codec makes of the benchmarks' header and body,
// for the programs that link the codec.
#pragma once

#include <cstdio>
#include <string>

#include "harness.h"
#include "sdk/codec/json_codec.h"

namespace tsy::bench {

// Empty, said on stderr, when the codec refuses them.
inline std::string CodecRequestText() {
  tsy::ReplyStatus status;
  std::string text = tsy::JsonCodec().BuildRequestText(RequestHeader().c_str(), RequestBody().c_str(), status);
  if (text.empty()) fprintf(stderr, "request text: %s\n", status.error_reason.c_str());
  return text;
}

}  // namespace tsy::bench
