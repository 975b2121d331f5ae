// The bare OS calls behind the utilities; the steps around them (buffer sizes,
// splitting, joining) stay portable in utils.cpp and are tested on both platforms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace tsy::platform {

// Reads value `name` of key HKEY_LOCAL_MACHINE "SOFTWARE\Tessaly\VRID\" into
// `buffer`, which may take `size` bytes; on success `size` is the number of bytes
// written. False for a missing key or value, a value longer than `size`, or
// (host) a value the trust rule refuses.
bool QueryVridValue(const std::string& name, unsigned char* buffer, uint32_t& size);

// The local time now; false when it cannot be converted.
bool LocalTimeNow(std::tm& out);

}  // namespace tsy::platform
