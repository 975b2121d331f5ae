#include "sdk/codec/json_read.h"

#include <memory>

#include <json/reader.h>

#include "sdk/common/no_destructor.h"

namespace tsy {

bool ParseJson(const std::string& text, Json::Value& doc) {
  ParseBudgetHold hold;
  return ParseJson(text, doc, hold);
}

bool ParseJson(const std::string& text, Json::Value& doc, ParseBudgetHold& hold) {
  // Setting a builder up fills its settings object anew; one kept for the process
  // is only read from here on, which is safe from any thread.
  try {
    // Never destroyed: a library thread may still parse while the process exits.
    static const NoDestructor<Json::CharReaderBuilder> builder;
    if (!hold.Acquire(EstimateParseBytes(text))) {
      doc = Json::Value();
      return false;
    }
    std::unique_ptr<Json::CharReader> reader(builder->newCharReader());
    std::string errors;
    bool ok = reader->parse(text.data(), text.data() + text.size(), &doc, &errors);
    return ok && errors.empty();
  } catch (...) {
    // Whatever was made of the document is freed here, with its share.
    doc = Json::Value();
    hold.reset();
    return false;
  }
}

}  // namespace tsy
