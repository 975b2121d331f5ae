// How every JSON text the library reads is parsed.
#pragma once

#include <string>

#include <json/value.h>

#include "sdk/codec/parse_budget.h"

namespace tsy {

// The reader builder at its defaults, within the parse budget (parse_budget.h).
// Any error text, any exception (nesting past the reader's limit, memory that
// cannot be had), or a text that does not fit the budget counts as a failed
// parse; no exception leaves. The share of the budget is given back on return.
bool ParseJson(const std::string& text, Json::Value& doc);
// The same, with the share kept in `hold` while the caller uses `doc` (declare
// the hold before the document, so the document goes first).
bool ParseJson(const std::string& text, Json::Value& doc, ParseBudgetHold& hold);

}  // namespace tsy
