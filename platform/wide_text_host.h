// Host only: wide texts (UTF-32 here) to and from the UTF-8 of the host's files,
// names and terminals.
#pragma once

#include <string>

namespace tsy::platform {

// A wide character that is no Unicode scalar value becomes `invalid`.
std::string WideToUtf8(const std::wstring& text, char32_t invalid = U'\uFFFD');
// A malformed sequence becomes U+FFFD, one per byte that starts it.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace tsy::platform
