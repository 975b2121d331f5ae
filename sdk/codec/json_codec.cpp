#include "sdk/codec/json_codec.h"
#include "sdk/codec/json_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <json/json.h>

#include "sdk/common/constants.h"
#include "sdk/common/decimal.h"
#include "sdk/common/utils.h"
#include "sdk/service/app_info.h"

namespace tsy {

namespace {

// Parsed anew at every use, so no parsed document outlives a call.
const std::string kRequestHeaderTemplate =
    "{\"header\":{\"version\":\"\",\"srv_name\":\"\",\"api_name\":\"\",\"app_id\":\"\",\"pkg_name\":\"\","
    "\"sdk_version\":\"\",\"session_id\":\"\",\"transaction_id\":\"\",\"kitSdkVersion\":\"\","
    "\"apiLevel\":\"\"}}";
const std::string kCheckPermissionBodyTemplate = "{\"body\":{\"reqPermission\":\"\",\"reqClinetid\":\"\"}}";
const std::string kForceUpdateBodyTemplate = "{\"body\":{\"reqKitName\":\"\"}}";
const std::string kLkpBodyTemplate = "{\"body\":{\"serviceName\":\"\"}}";
const std::string kUpdateKitBodyTemplate = "{\"body\":{\"updateKitName\":\"\"}}";
const std::string kReplyHeaderTemplate =
    "{\"header\":{\"version\":\"\",\"status_code\":\"\",\"error_code\":\"\",\"error_reason\":\"\","
    "\"srv_name\":\"\",\"api_name\":\"\",\"app_id\":\"\",\"pkg_name\":\"\",\"session_id\":\"\","
    "\"transaction_id\":\"\",\"resolution\":\"\"}}";
const std::string kEmptyBodyTemplate = "{\"body\":{}}";
const std::string kDialogTypeBodyTemplate = "{\"body\":{\"dialogType\":\"\"}}";

// The version a completed caller header announces to the service.
const char kCallerHeaderVersion[] = "4.0";

std::string Write(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

// Whether `name` stands in `text` in quotes, anywhere (a member's name or a string).
bool QuotesName(const std::string& text, const char* name) {
  return ContainsText(text, std::string("\"") + name + "\"");
}

std::string Envelope(const std::string& header, const std::string& body) {
  return "{\"header\":" + header + ",\"body\":" + body + "}";
}

void SetDataFormatError(ReplyStatus& status) {
  status.status_code = kCodeDataFormatError;
  status.error_code = kCodeDataFormatError;
  status.error_reason = kTextDataFormatError;
}

char* CopyToHeap(const std::string& text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, text.size() + 1);
  std::memcpy(block, text.data(), text.size());
  return block;
}

// transactionId null: a fresh one from the application id and the api name.
void WriteRequestHeader(std::string& out, const std::string& apiName, const std::string& sessionId,
                        const std::string* transactionId) {
  Json::Value doc;
  if (ParseJson(kRequestHeaderTemplate, doc)) {
    Json::Value& header = doc["header"];
    AppInfo* identity = AppInfo::GetInstance();
    header["apiLevel"] = kApiLevel1;
    header["api_name"] = apiName;
    header["app_id"] = identity->GetAppId();
    header["client_id"] = identity->GetClientId();
    header["pkg_name"] = kFrameworkPkgName;
    header["sdk_version"] = kSdkVersion;
    header["session_id"] = sessionId;
    header["srv_name"] = kSrvNameFramework;
    header["transaction_id"] =
        transactionId ? *transactionId : MakeTransactionId(identity->GetAppId(), apiName);
    header["version"] = kSdkVersion;
  }
  out = Write(doc["header"]);
}

// Sets the members in the given order inside the template's "body".
void WriteBody(const std::string& bodyTemplate, std::string& out,
               std::initializer_list<std::pair<const char*, const std::string*>> members) {
  Json::Value doc;
  if (ParseJson(bodyTemplate, doc)) {
    Json::Value& body = doc["body"];
    for (const auto& member : members) body[member.first] = *member.second;
  }
  out = Write(doc["body"]);
}

}  // namespace

void JsonCodec::BuildHeader(const RequestInfo& info, std::string& out, const std::string& apiName) {
  WriteRequestHeader(out, apiName, info.session_id, &info.transaction_id);
}

void JsonCodec::BuildForceUpdateHeader(const RequestInfo& info, std::string& out) {
  WriteRequestHeader(out, kApiGetForceUpdate, info.session_id, &info.transaction_id);
}

void JsonCodec::BuildUpdateKitHeader(const RequestInfo& info, std::string& out) {
  WriteRequestHeader(out, kApiUpdatekit, info.session_id, &info.transaction_id);
}

void JsonCodec::BuildLkpHeader(std::string& out) {
  WriteRequestHeader(out, kApiLKPRequest, std::string(), nullptr);
}

void JsonCodec::BuildMXReportHeader(std::string& out) {
  WriteRequestHeader(out, kApiMXReport, std::string(), nullptr);
}

void JsonCodec::BuildCheckPermissionBody(std::string& out, const std::string& permission,
                                         const std::string& clientId) {
  WriteBody(kCheckPermissionBodyTemplate, out, {{"reqPermission", &permission}, {"reqClinetid", &clientId}});
}

void JsonCodec::BuildForceUpdateBody(std::string& out, const std::string& kitName) {
  WriteBody(kForceUpdateBodyTemplate, out, {{"reqKitName", &kitName}});
}

void JsonCodec::BuildLkpBody(std::string& out, const std::string& serviceName, const std::string& key) {
  WriteBody(kLkpBodyTemplate, out, {{"serviceName", &serviceName}, {"key", &key}});
}

void JsonCodec::BuildUpdateKitBody(const RequestInfo& info, std::string& out) {
  WriteBody(kUpdateKitBodyTemplate, out, {{"updateKitName", &info.srv_name}});
}

void JsonCodec::ComposeCheckPermission(const RequestInfo& info, std::string& out,
                                       const std::string& permission, const std::string& clientId) {
  std::string header, body;
  BuildHeader(info, header, kApiCheckPermission);
  BuildCheckPermissionBody(body, permission, clientId);
  out = Envelope(header, body);
}

void JsonCodec::ComposeCheckPermissionList(const RequestInfo& info, std::string& out,
                                           const std::string& body) {
  std::string header;
  BuildHeader(info, header, kApiCheckPermissionList);
  out = Envelope(header, body);
}

void JsonCodec::ComposeGetForceUpdate(const RequestInfo& info, std::string& out, const std::string& kitName) {
  std::string header, body;
  BuildForceUpdateHeader(info, header);
  BuildForceUpdateBody(body, kitName);
  out = Envelope(header, body);
}

void JsonCodec::ComposeMXReport(const std::string& body, std::string& out) {
  std::string header;
  BuildMXReportHeader(header);
  out = Envelope(header, body);
}

void JsonCodec::ComposeUpdateKit(const RequestInfo& info, std::string& out) {
  std::string header, body;
  BuildUpdateKitHeader(info, header);
  BuildUpdateKitBody(info, body);
  out = Envelope(header, body);
}

namespace {

// The names the field copy and the completion look for, each quoted anywhere in
// the wrapped header (a member's name or a string).
struct QuotedNames {
  explicit QuotedNames(const std::string& wrapped)
      : version(QuotesName(wrapped, "version")),
        transactionId(QuotesName(wrapped, "transaction_id")),
        apiName(QuotesName(wrapped, "api_name")),
        sdkVersion(QuotesName(wrapped, "sdk_version")),
        pkgName(QuotesName(wrapped, "pkg_name")),
        apiLevel(QuotesName(wrapped, "apiLevel")),
        kitSdkVersion(QuotesName(wrapped, "kitSdkVersion")),
        sessionId(QuotesName(wrapped, "session_id")),
        srvName(QuotesName(wrapped, "srv_name")) {}
  bool version, transactionId, apiName, sdkVersion, pkgName, apiLevel, kitSdkVersion, sessionId, srvName;
};

std::string Wrap(const std::string& header) { return "{\"header\":" + header + "}"; }

// Reads only: the same document is completed afterwards.
void ReadFields(const Json::Value& doc, const QuotedNames& names, RequestInfo& info) {
  try {
    const Json::Value& fields = doc["header"];
    auto copy = [&](bool quoted, const char* name, std::string& field) {
      if (quoted) field = fields[name].asString();
    };
    copy(names.apiLevel, "apiLevel", info.apiLevel);
    copy(names.apiName, "api_name", info.api_name);
    info.app_id = AppInfo::GetInstance()->GetAppId();
    copy(names.kitSdkVersion, "kitSdkVersion", info.kitSdkVersion);
    copy(names.pkgName, "pkg_name", info.pkg_name);
    if (names.sdkVersion) info.sdk_version = kSdkVersion;
    copy(names.sessionId, "session_id", info.session_id);
    copy(names.srvName, "srv_name", info.srv_name);
    copy(names.transactionId, "transaction_id", info.transaction_id);
    copy(names.version, "version", info.version);
  } catch (...) {
  }
}

// Completes the caller's header in place: false for an apiLevel that is not a
// non-negative whole number; throws as JsonCpp does for a header it cannot change.
template <typename TransactionId>
bool CompleteMembers(Json::Value& completed, const QuotedNames& names, const std::string& appId,
                     const std::string& clientId, TransactionId transactionId) {
  if (names.version) completed["version"] = kCallerHeaderVersion;
  completed["app_id"] = appId;
  completed["client_id"] = clientId;
  if (names.transactionId) {
    std::string apiName;
    if (names.apiName) apiName = completed["api_name"].asString();
    completed["transaction_id"] = transactionId(apiName);
  }
  if (names.sdkVersion) completed["sdk_version"] = kSdkVersion;
  if (names.pkgName) completed["pkg_name"] = GetHostExeName();
  if (names.apiLevel) {
    const std::string level = completed["apiLevel"].asString();
    if (!level.empty() && !IsNonNegativeIntegerText(level)) return false;
  }
  return true;
}

// What the completed header's text is at a send, made from the header's text.
std::string CompleteNow(const std::string& header, ReplyStatus& status) {
  const std::string wrapped = Wrap(header);
  Json::Value doc;
  if (header.empty() || !ParseJson(wrapped, doc)) {
    SetDataFormatError(status);
    return std::string();
  }
  try {
    Json::Value& completed = doc["header"];
    AppInfo* identity = AppInfo::GetInstance();
    const std::string appId = identity->GetAppId();
    auto transactionId = [&appId](const std::string& apiName) { return MakeTransactionId(appId, apiName); };
    if (!CompleteMembers(completed, QuotedNames(wrapped), appId, identity->GetClientId(), transactionId)) {
      SetDataFormatError(status);
      return std::string();
    }
    return "\"header\":" + Write(completed) + ",";
  } catch (...) {
    SetDataFormatError(status);
    return std::string();
  }
}

// Stand-ins for the values a send fills in: written as JsonCpp writes any string,
// and found in the written header by that text.
const char* const kSlotMarks[] = {"\x01tsy.app_id\x01", "\x01tsy.client_id\x01", "\x01tsy.transaction_id\x01"};

std::string QuotedText(const std::string& value) {
  std::string text = Write(Json::Value(value));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Completes `doc`'s header with the stand-ins and cuts the written text at them;
// a header whose caller wrote a stand-in's text itself is completed at each send.
void PrepareCompletion(const std::string& header, Json::Value& doc, const std::string& wrapped, bool parsed,
                       PreparedHeader& out) {
  out = PreparedHeader();
  if (header.empty() || !parsed) {
    out.malformed = true;
    return;
  }
  using Slot = PreparedHeader::Slot;
  std::string written;
  try {
    Json::Value& completed = doc["header"];
    const QuotedNames names(wrapped);
    auto transactionId = [&out](const std::string& apiName) {
      out.apiName = apiName;
      return std::string(kSlotMarks[static_cast<int>(Slot::kTransactionId)]);
    };
    if (!CompleteMembers(completed, names, kSlotMarks[static_cast<int>(Slot::kAppId)],
                         kSlotMarks[static_cast<int>(Slot::kClientId)], transactionId)) {
      out.malformed = true;
      return;
    }
    written = Write(completed);
    out.slots = {Slot::kAppId, Slot::kClientId};
    if (names.transactionId) out.slots.push_back(Slot::kTransactionId);
  } catch (...) {
    out = PreparedHeader();
    out.malformed = true;
    return;
  }
  // Each stand-in once, in the order they stand in the text.
  std::vector<std::pair<size_t, Slot>> places;
  for (Slot slot : out.slots) {
    const std::string mark = QuotedText(kSlotMarks[static_cast<int>(slot)]);
    const size_t at = written.find(mark);
    if (at == std::string::npos || written.find(mark, at + 1) != std::string::npos) {
      out = PreparedHeader();
      out.completeAtSend = true;
      out.header = header;
      return;
    }
    places.emplace_back(at, slot);
  }
  std::sort(places.begin(), places.end());
  out.slots.clear();
  size_t from = 0;
  for (const auto& [at, slot] : places) {
    out.pieces.push_back(written.substr(from, at - from));
    out.slots.push_back(slot);
    from = at + QuotedText(kSlotMarks[static_cast<int>(slot)]).size();
  }
  out.pieces.push_back(written.substr(from));
}

std::string CompletedHeader(const PreparedHeader& prepared, ReplyStatus& status) {
  if (prepared.malformed) {
    SetDataFormatError(status);
    return std::string();
  }
  if (prepared.completeAtSend) return CompleteNow(prepared.header, status);
  try {
    AppInfo* identity = AppInfo::GetInstance();
    const std::string appId = identity->GetAppId();
    const std::string clientId = identity->GetClientId();
    std::string out = "\"header\":";
    for (size_t i = 0; i < prepared.slots.size(); ++i) {
      out += prepared.pieces[i];
      switch (prepared.slots[i]) {
        case PreparedHeader::Slot::kAppId: out += QuotedText(appId); break;
        case PreparedHeader::Slot::kClientId: out += QuotedText(clientId); break;
        case PreparedHeader::Slot::kTransactionId:
          out += QuotedText(MakeTransactionId(appId, prepared.apiName));
          break;
      }
    }
    out += prepared.pieces.back();
    out += ",";
    return out;
  } catch (...) {
    SetDataFormatError(status);
    return std::string();
  }
}

void Prepare(const std::string& header, PreparedHeader& out) {
  const std::string wrapped = Wrap(header);
  Json::Value doc;
  const bool parsed = !header.empty() && ParseJson(wrapped, doc);
  PrepareCompletion(header, doc, wrapped, parsed, out);
}

}  // namespace

std::string JsonCodec::CompleteCallerHeader(std::string header, ReplyStatus& status) {
  PreparedHeader prepared;
  Prepare(header, prepared);
  return CompletedHeader(prepared, status);
}

std::string JsonCodec::BuildRequestText(const char* header, const char* body, ReplyStatus& status) {
  if (header == nullptr || body == nullptr) {
    SetDataFormatError(status);
    return std::string();
  }
  PreparedHeader prepared;
  Prepare(header, prepared);
  return BuildRequestText(prepared, body, status);
}

std::string JsonCodec::BuildRequestText(const PreparedHeader& header, const char* body, ReplyStatus& status) {
  if (body == nullptr) {
    SetDataFormatError(status);
    return std::string();
  }
  std::string completed = CompletedHeader(header, status);
  if (status.status_code != kCodeSuccess) return std::string();
  return "{" + completed + "\"body\":" + body + "}";
}

void JsonCodec::ParseRequestHeader(const std::string& header, RequestInfo& info) {
  const std::string wrapped = Wrap(header);
  Json::Value doc;
  if (!ParseJson(wrapped, doc)) return;
  ReadFields(doc, QuotedNames(wrapped), info);
}

void JsonCodec::PrepareCallerHeader(const std::string& header, RequestInfo& info, PreparedHeader& out) {
  // The request text is made from the header up to a NUL, as from a C string.
  const std::string cut(header.c_str());
  if (cut.size() != header.size()) {
    ParseRequestHeader(header, info);
    Prepare(cut, out);
    return;
  }
  const std::string wrapped = Wrap(header);
  Json::Value doc;
  const bool parsed = ParseJson(wrapped, doc);
  if (parsed) ReadFields(doc, QuotedNames(wrapped), info);
  PrepareCompletion(header, doc, wrapped, parsed && !header.empty(), out);
}

void JsonCodec::ParseReply(const char* reply, char*& body, char*& header, ReplyStatus& status) {
  // The document's share of the parse budget is kept while its texts are written.
  ParseBudgetHold hold;
  Json::Value doc;
  if (reply == nullptr || *reply == '\0' || !ParseJson(reply, doc, hold)) {
    SetDataFormatError(status);
    return;
  }
  std::string bodyText, headerText;
  try {
    bodyText = Write(doc["body"]);
    headerText = Write(doc["header"]);
  } catch (...) {
    SetDataFormatError(status);
    return;
  }
  // A missing text must not pass for a success: callers read status "0" as
  // "both texts are there".
  body = CopyToHeap(bodyText);
  if (body == nullptr) {
    SetDataFormatError(status);
    return;
  }
  header = CopyToHeap(headerText);
  if (header == nullptr) SetDataFormatError(status);
}

void JsonCodec::GetErrorCode(const std::string& header, std::string& out) {
  Json::Value doc;
  if (!ParseJson(header, doc)) return;
  try {
    std::string code = doc["error_code"].asString();
    out = std::move(code);
  } catch (...) {
  }
}

void JsonCodec::FillStatus(const std::string& code, const std::string& reason, ReplyStatus& status) {
  status.status_code = code;
  status.error_code = code;
  status.error_reason = reason;
}

void JsonCodec::BuildErrorHeader(const ReplyStatus& status, std::string& out) {
  Json::Value doc;
  if (ParseJson(kReplyHeaderTemplate, doc)) {
    Json::Value& header = doc["header"];
    header["status_code"] = status.status_code;
    header["error_code"] = status.error_code;
    header["error_reason"] = status.error_reason;
    header["resolution"] = status.resolution;
  }
  out = Write(doc["header"]);
}

void JsonCodec::BuildEmptyBody(std::string& out) {
  Json::Value doc;
  ParseJson(kEmptyBodyTemplate, doc);
  out = Write(doc["body"]);
}

void JsonCodec::GetBroadcastAction(const std::string& text, std::string& out) {
  Json::Value doc;
  if (!ParseJson(text, doc) || !QuotesName(text, "action")) return;
  try {
    std::string action = doc["header"]["action"].asString();
    out = std::move(action);
  } catch (...) {
  }
}

void JsonCodec::ParseUpdateNotify(const std::string& text, UpdateNotifyMsg& msg) {
  Json::Value doc;
  if (!ParseJson(text, doc)) return;
  try {
    if (QuotesName(text, "action")) msg.action = doc["header"]["action"].asString();
    if (QuotesName(text, "isUserAgree"))
      msg.isUserAgree = DecimalTextToInt(doc["notifyMsg"]["isUserAgree"].asString());
    if (QuotesName(text, "level")) msg.level = doc["notifyMsg"]["level"].asString();
    if (QuotesName(text, "version")) msg.version = doc["notifyMsg"]["version"].asString();
    Json::Value& kits = doc["notifyMsg"]["kits"];
    if (!kits.isArray()) return;
    for (Json::ArrayIndex i = 0; i < kits.size(); ++i) {
      Json::Value& element = kits[i];
      KitInfo kit;
      kit.kitName = element["kitName"].asString();
      kit.kitVersion = element["kitVersion"].asString();
      const std::string level = element["apiLevel"].asString();
      if (!level.empty()) kit.apiLevel = DecimalTextToInt(level);
      msg.kits.push_back(std::move(kit));
    }
  } catch (...) {
  }
}

}  // namespace tsy
