// How every JSON text the library reads is parsed.
#pragma once

#include <string>

#include <json/value.h>

namespace tsy {

// The reader builder at its defaults. Any error text, or an exception (nesting
// past the reader's limit), counts as a failed parse; no exception leaves.
bool ParseJson(const std::string& text, Json::Value& doc);

}  // namespace tsy
