#include "sdk/codec/json_read.h"

#include <memory>

#include <json/reader.h>

namespace tsy {

bool ParseJson(const std::string& text, Json::Value& doc) {
  // Setting a builder up fills its settings object anew; one kept for the process
  // is only read from here on, which is safe from any thread. Never destroyed: a
  // library thread may still parse while the process exits.
  static const Json::CharReaderBuilder& builder = *new Json::CharReaderBuilder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    bool ok = reader->parse(text.data(), text.data() + text.size(), &doc, &errors);
    return ok && errors.empty();
  } catch (const Json::Exception&) {
    doc = Json::Value();
    return false;
  }
}

}  // namespace tsy
