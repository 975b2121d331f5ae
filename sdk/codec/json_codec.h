// The library's JSON message codec: the request texts it writes, the caller
// headers it completes, the replies and broadcasts it reads, and the local error
// replies it builds.
//
// Stateless: make one where texts are needed and delete it after; any number may
// run at once on any threads. Every text written goes through JsonCpp's
// FastWriter (members sorted byte-wise, no whitespace, a line feed at the end,
// non-ASCII as \u escapes); every text read through the reader builder at its
// defaults, within the parse budget. No exception leaves an operation (neither
// the JSON library's nor one for memory that cannot be had): a text it cannot
// use is a text that does not parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/records.h"

namespace tsy {

// A caller's header read once, when its request is made: the completed header's
// text with the places where the identity and a fresh transaction id go at each
// send, or that the send fails. Texts only: no parsed document is kept.
struct PreparedHeader {
  enum class Slot : uint8_t { kAppId, kClientId, kTransactionId };
  bool malformed = false;           // the send fails as a header that does not parse
  std::vector<std::string> pieces;  // the text around the slots: one more than them
  std::vector<Slot> slots;
  std::string apiName;  // of the transaction id
  // A header whose places cannot be told from its own texts is completed from
  // this text at each send, as it was read.
  bool completeAtSend = false;
  std::string header;
};

class JsonCodec {
 public:
  // ---- request texts the library writes on its own account ----
  // Each replaces `out` with the written "header" or "body" object.
  void BuildHeader(const RequestInfo& info, std::string& out, const std::string& apiName);
  void BuildForceUpdateHeader(const RequestInfo& info, std::string& out);
  void BuildUpdateKitHeader(const RequestInfo& info, std::string& out);
  void BuildLkpHeader(std::string& out);
  void BuildMXReportHeader(std::string& out);
  void BuildCheckPermissionBody(std::string& out, const std::string& permission,
                                const std::string& clientId);
  void BuildForceUpdateBody(std::string& out, const std::string& kitName);
  void BuildLkpBody(std::string& out, const std::string& serviceName, const std::string& key);
  void BuildUpdateKitBody(const RequestInfo& info, std::string& out);

  // Whole request texts: {"header":<header>\n,"body":<body>}. A caller's body is
  // joined byte for byte, unchecked.
  void ComposeCheckPermission(const RequestInfo& info, std::string& out,
                              const std::string& permission, const std::string& clientId);
  void ComposeCheckPermissionList(const RequestInfo& info, std::string& out, const std::string& body);
  void ComposeGetForceUpdate(const RequestInfo& info, std::string& out, const std::string& kitName);
  void ComposeMXReport(const std::string& body, std::string& out);
  void ComposeUpdateKit(const RequestInfo& info, std::string& out);

  // ---- caller headers ----
  // `"header":` + the completed header + `,`; empty with status 9000 when the
  // header is empty, does not parse, or has an apiLevel that is not a
  // non-negative whole number.
  std::string CompleteCallerHeader(std::string header, ReplyStatus& status);
  // The request text of a caller's header and body; empty with the failure in
  // `status` (also for a null header or body).
  std::string BuildRequestText(const char* header, const char* body, ReplyStatus& status);
  // Copies the named members of a caller's header into `info`; a header that does
  // not parse leaves it untouched.
  void ParseRequestHeader(const std::string& header, RequestInfo& info);
  // ParseRequestHeader and the header's part of BuildRequestText from one parse.
  void PrepareCallerHeader(const std::string& header, RequestInfo& info, PreparedHeader& out);
  // BuildRequestText of a prepared header: the same text, made without a parse.
  std::string BuildRequestText(const PreparedHeader& header, const char* body, ReplyStatus& status);

  // ---- replies ----
  // Sets `body` and `header` to the reply's members as written texts in blocks from
  // malloc, which the caller frees (it presets both to null). A null, empty or
  // unusable reply sets status 9000 and writes neither; so does a block that
  // cannot be had, after which the texts not made stay null.
  void ParseReply(const char* reply, char*& body, char*& header, ReplyStatus& status);
  // The top-level "error_code" as text; `out` is untouched when the text does not parse.
  void GetErrorCode(const std::string& header, std::string& out);

  // ---- local error replies ----
  void FillStatus(const std::string& code, const std::string& reason, ReplyStatus& status);
  void BuildErrorHeader(const ReplyStatus& status, std::string& out);
  void BuildEmptyBody(std::string& out);

  // ---- broadcasts ----
  // header.action when the text names "action"; `out` is untouched otherwise.
  void GetBroadcastAction(const std::string& text, std::string& out);
  // Fills `msg` from header.action and notifyMsg; stops at a value of an unusable
  // kind, keeping what it set before.
  void ParseUpdateNotify(const std::string& text, UpdateNotifyMsg& msg);
};

}  // namespace tsy
