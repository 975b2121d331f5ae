#include "sdk/codec/json_read.h"

#include <memory>

#include <json/reader.h>

namespace tsy {

bool ParseJson(const std::string& text, Json::Value& doc) {
  Json::CharReaderBuilder builder;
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
