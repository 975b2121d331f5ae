#include "service-stub/scenario.h"

#include <json/json.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace tsy::stub {

namespace {

bool ReadJson(const std::string& text, Json::Value& root, std::string& why) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Nesting past the reader's limit raises inside JsonCpp.
  try {
    return reader->parse(text.data(), text.data() + text.size(), &root, &why);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

bool ReadMs(const Json::Value& value, uint32_t& ms) {
  if (value.isNull()) return true;
  if (!value.isUInt()) return false;
  ms = value.asUInt();
  return true;
}

// A reply text, or null for no reply; absent keeps what `reply` holds.
bool ReadReply(const Json::Value& owner, const char* name, std::optional<std::string>& reply) {
  if (!owner.isMember(name)) return true;
  const Json::Value& value = owner[name];
  if (value.isNull()) {
    reply.reset();
    return true;
  }
  if (!value.isString()) return false;
  reply = value.asString();
  return true;
}

}  // namespace

struct Scenario::Rules {
  struct Rule {
    Json::Value match;
    Response response;
    uint32_t times = 0;  // 0: every time
    // Connections answer at once; the count alone decides which requests a rule
    // still answers and publishes nothing else, so any memory order would do.
    std::shared_ptr<std::atomic<uint32_t>> used = std::make_shared<std::atomic<uint32_t>>(0);
  };
  std::vector<Rule> rules;
  std::optional<std::string> defaultReply;
};

Scenario::Scenario() : rules_(std::make_unique<Rules>()) {}
Scenario::~Scenario() = default;
Scenario::Scenario(Scenario&&) noexcept = default;
Scenario& Scenario::operator=(Scenario&&) noexcept = default;

bool Scenario::Load(const std::string& path, Scenario& scenario, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), scenario, why);
}

bool Scenario::Parse(const std::string& text, Scenario& scenario, std::string& why) {
  Json::Value root;
  if (!ReadJson(text, root, why)) return false;
  if (!root.isObject()) {
    why = "a scenario is a JSON object";
    return false;
  }
  Scenario parsed;
  const Json::Value& rules = root["rules"];
  if (!rules.isNull() && !rules.isArray()) {
    why = "\"rules\" is not a list";
    return false;
  }
  for (const Json::Value& rule : rules) {
    Rules::Rule r;
    r.match = rule.isObject() ? rule["match"] : Json::Value();
    if (!rule.isObject() || !(r.match.isNull() || r.match.isObject()) || !ReadReply(rule, "reply", r.response.reply) ||
        !ReadMs(rule["delay_ms"], r.response.delayMs) || !ReadMs(rule["times"], r.times) ||
        !ReadMs(rule["broadcast_delay_ms"], r.response.broadcastDelayMs)) {
      why = "a rule is not of the form {\"match\":{...},\"reply\":...,\"delay_ms\":n,\"broadcasts\":[...],"
             "\"broadcast_delay_ms\":n,\"times\":n}";
      return false;
    }
    for (const Json::Value& b : rule["broadcasts"]) {
      if (!b.isString()) {
        why = "a rule's broadcast is not a text";
        return false;
      }
      r.response.broadcasts.push_back(b.asString());
    }
    parsed.rules_->rules.push_back(std::move(r));
  }
  if (!ReadReply(root, "default_reply", parsed.rules_->defaultReply)) {
    why = "\"default_reply\" is neither a text nor null";
    return false;
  }
  for (const Json::Value& b : root["broadcasts"]) {
    TimedBroadcast timed;
    if (!b.isObject() || !ReadMs(b["after_ms"], timed.afterMs) || !b["text"].isString()) {
      why = "a broadcast is not of the form {\"after_ms\":n,\"text\":t}";
      return false;
    }
    timed.text = b["text"].asString();
    parsed.broadcasts_.push_back(std::move(timed));
  }
  scenario = std::move(parsed);
  return true;
}

Response Scenario::Answer(const Received& request) const {
  Json::Value root;
  std::string ignored;
  Json::Value header;
  if (ReadJson(request.text, root, ignored) && root.isObject() && root["header"].isObject()) header = root["header"];
  for (const Rules::Rule& rule : rules_->rules) {
    bool matches = true;
    for (const std::string& name : rule.match.getMemberNames()) {
      if (!header.isObject() || !header.isMember(name) || header[name] != rule.match[name]) {
        matches = false;
        break;
      }
    }
    if (matches && (rule.times == 0 || rule.used->fetch_add(1) < rule.times)) return rule.response;
  }
  Response fallback;
  fallback.reply = rules_->defaultReply;
  return fallback;
}

}  // namespace tsy::stub
