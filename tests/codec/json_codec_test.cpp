#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <regex>
#include <tuple>

#include "sdk/codec/json_codec.h"
#include "sdk/codec/parse_budget.h"
#include "sdk/common/utils.h"

namespace tsy {
namespace {

// The codec reads the identity beside the module that holds it, this program: the
// build lays it there, since other test programs may hold it open (on Windows they
// all share one folder with the library).
const char kIds[] = "\"app_id\":\"APP-ID-1\",\"client_id\":\"CLIENT-ID-1\"";

TEST(RequestTexts, GetForceUpdateExample) {
  JsonCodec codec;
  RequestInfo info;
  std::string text;
  codec.ComposeGetForceUpdate(info, text, "com.example.kit");
  EXPECT_EQ(text,
            "{\"header\":{\"apiLevel\":\"1\",\"api_name\":\"Framework.GetForceUpdate\",\"app_id\":\"APP-ID-1\","
            "\"client_id\":\"CLIENT-ID-1\",\"kitSdkVersion\":\"\",\"pkg_name\":\"com.vorlane.framework\","
            "\"sdk_version\":\"5.3.0.300\",\"session_id\":\"\",\"srv_name\":\"FRAMEWORK\",\"transaction_id\":\"\","
            "\"version\":\"5.3.0.300\"}\n"
            ",\"body\":{\"reqKitName\":\"com.example.kit\"}\n"
            "}");
}

TEST(RequestTexts, EscapesOfTheWriter) {
  JsonCodec codec;
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
      {"\b\f\r\t\x01/\x7f", "\\b\\f\\r\\t\\u0001/\x7f"},
      {"caf\xC3\xA9", "caf\\u00e9"},
      {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
      {"\xFF", "\\ufffd"},
      {"x\xE2\x82", "x\\ufffd\\ufffd"},  // cut short by the end: each byte stands alone
      {std::string("nul\0in", 6), "nul\\u0000in"},
  };
  for (const Case& c : cases) {
    std::string body;
    codec.BuildCheckPermissionBody(body, c.in, "C");
    EXPECT_EQ(body, "{\"reqClinetid\":\"C\",\"reqPermission\":\"" + c.out + "\"}\n") << c.out;
  }
}

TEST(RequestTexts, BodiesSortTheirMembers) {
  JsonCodec codec;
  std::string body;
  codec.BuildLkpBody(body, "S", "K");
  EXPECT_EQ(body, "{\"key\":\"K\",\"serviceName\":\"S\"}\n");
  RequestInfo info;
  info.srv_name = "FRAMEWORK";
  codec.BuildUpdateKitBody(info, body);
  EXPECT_EQ(body, "{\"updateKitName\":\"FRAMEWORK\"}\n");
}

TEST(RequestTexts, HeadersCarryTheRequestInfoAndEveryMember) {
  JsonCodec codec;
  RequestInfo info;
  info.session_id = "S\"1";
  info.transaction_id = "T-1";
  info.srv_name = "KIT";
  std::string text;
  codec.ComposeUpdateKit(info, text);
  EXPECT_EQ(text,
            "{\"header\":{\"apiLevel\":\"1\",\"api_name\":\"Framework.Updatekit\"," + std::string(kIds) +
                ",\"kitSdkVersion\":\"\",\"pkg_name\":\"com.vorlane.framework\",\"sdk_version\":\"5.3.0.300\","
                "\"session_id\":\"S\\\"1\",\"srv_name\":\"FRAMEWORK\",\"transaction_id\":\"T-1\","
                "\"version\":\"5.3.0.300\"}\n,\"body\":{\"updateKitName\":\"KIT\"}\n}");
}

TEST(RequestTexts, LookUpAndReportHeadersMakeTheirTransactionIds) {
  JsonCodec codec;
  std::string lkp, mx;
  codec.BuildLkpHeader(lkp);
  codec.BuildMXReportHeader(mx);
  EXPECT_TRUE(std::regex_search(
      lkp, std::regex("\"session_id\":\"\",\"srv_name\":\"FRAMEWORK\",\"transaction_id\":\"APP-ID-1Framework\\."
                      "LKPRequest\\d{15,23}\",")))
      << lkp;
  EXPECT_TRUE(std::regex_search(mx, std::regex("\"transaction_id\":\"APP-ID-1Framework\\.MXReport\\d{15,23}\"")))
      << mx;
}

TEST(RequestTexts, CallerBodiesAreJoinedUnchanged) {
  JsonCodec codec;
  RequestInfo info;
  std::string text;
  codec.ComposeCheckPermissionList(info, text, "");
  EXPECT_EQ(text.substr(text.size() - 11), "}\n,\"body\":}");
  codec.ComposeMXReport("not json\n", text);
  EXPECT_EQ(text.substr(text.size() - 20), "}\n,\"body\":not json\n}");
  codec.ComposeCheckPermission(info, text, "P", "C");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("\"api_name\":\"Framework.CheckPermission\""), std::string::npos);
}

// ---- caller headers --------------------------------------------------------

std::string Completed(const std::string& header) {
  ReplyStatus status;
  std::string text = JsonCodec().CompleteCallerHeader(header, status);
  EXPECT_EQ(status.status_code, text.empty() ? "9000" : "0") << header;
  if (text.empty()) {
    EXPECT_EQ(status.error_code, "9000");
    EXPECT_EQ(status.error_reason, "data format is error.");
    return "<9000>";
  }
  return text;
}

TEST(CallerHeaders, CompletionTable) {
  const std::string ids(kIds);
  struct Case { std::string header, completed; };
  const Case cases[] = {
      {"{\"srv_name\":\"S\",\"api_name\":\"A\"}",
       "\"header\":{\"api_name\":\"A\"," + ids + ",\"srv_name\":\"S\"}\n,"},
      {"{\"version\":\"1.2.3\"}", "\"header\":{" + ids + ",\"version\":\"4.0\"}\n,"},
      {"{\"note\":\"apiLevel\"}", "\"header\":{\"apiLevel\":null," + ids + ",\"note\":\"apiLevel\"}\n,"},
      {"{\"sdk_version\":\"1\",\"kitSdkVersion\":\"k\",\"pkg_name\":\"p\"}",
       "\"header\":{" + ids + ",\"kitSdkVersion\":\"k\",\"pkg_name\":\"" + GetHostExeName() +
           "\",\"sdk_version\":\"5.3.0.300\"}\n,"},
      {"null", "\"header\":{" + ids + "}\n,"},
      {"{\"a\":1},\"b\":2", "\"header\":{\"a\":1," + ids + "}\n,"},
      {"{\"apiLevel\":3}", "\"header\":{\"apiLevel\":3," + ids + "}\n,"},
      // Texts a caller could write where the library's own places are marked.
      {"{\"x\":\"\\u0001tsy.app_id\\u0001\"}", "\"header\":{" + ids + ",\"x\":\"\\u0001tsy.app_id\\u0001\"}\n,"},
      {"{\"\\u0001tsy.client_id\\u0001\":1}", "\"header\":{\"\\u0001tsy.client_id\\u0001\":1," + ids + "}\n,"},
      {"", "<9000>"},
      {"{", "<9000>"},
      {"[1]", "<9000>"},
      {"[]", "<9000>"},
      {"5", "<9000>"},
      {"\"text\"", "<9000>"},
      {"{\"api_name\":{\"x\":1},\"transaction_id\":\"t\"}", "<9000>"},  // an object read as text
      {std::string(1001, '[') + std::string(1001, ']'), "<9000>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Completed(c.header), c.completed) << c.header.substr(0, 40);
}

TEST(CallerHeaders, ApiLevelMustBeEmptyOrANonNegativeWholeNumber) {
  for (const char* level : {"\"\"", "\"0\"", "\"7\"", "\"007\"", "3", "null"})
    EXPECT_NE(Completed(std::string("{\"apiLevel\":") + level + "}"), "<9000>") << level;
  for (const char* level : {"\"-1\"", "\"1.5\"", "\"abc\"", "\"+3\"", "true", "-2", "1.5"})
    EXPECT_EQ(Completed(std::string("{\"apiLevel\":") + level + "}"), "<9000>") << level;
}

TEST(CallerHeaders, TransactionIdsAreMadeAnewAtTheTopLevel) {
  std::string text = Completed("{\"ext\":{\"transaction_id\":\"x\"}}");
  EXPECT_TRUE(std::regex_match(text, std::regex("\"header\":\\{\"app_id\":\"APP-ID-1\",\"client_id\":\"CLIENT-ID-1\","
                                                 "\"ext\":\\{\"transaction_id\":\"x\"\\},"
                                                 "\"transaction_id\":\"APP-ID-1\\d{15,23}\"\\}\n,")))
      << text;
  text = Completed("{\"ext\":{\"api_name\":\"n\"},\"transaction_id\":\"t\"}");
  EXPECT_TRUE(std::regex_search(text, std::regex("^\"header\":\\{\"api_name\":null,.*\"transaction_id\":\"APP-ID-1\\d")))
      << text;
  text = Completed("{\"api_name\":\"Do.It\",\"transaction_id\":\"t\"}");
  EXPECT_TRUE(std::regex_search(text, std::regex("\"transaction_id\":\"APP-ID-1Do\\.It\\d{15,23}\""))) << text;
}

TEST(CallerHeaders, RequestTextJoinsTheCallersBody) {
  JsonCodec codec;
  ReplyStatus status;
  EXPECT_EQ(codec.BuildRequestText("{\"srv_name\":\"S\",\"api_name\":\"A\"}", "{\"k\": 1}", status),
            "{\"header\":{\"api_name\":\"A\"," + std::string(kIds) + ",\"srv_name\":\"S\"}\n,\"body\":{\"k\": 1}}");
  EXPECT_EQ(status.status_code, "0");
  std::string empty = codec.BuildRequestText("{}", "", status);
  EXPECT_EQ(empty.substr(empty.size() - 9), ",\"body\":}");

  ReplyStatus failed;
  EXPECT_EQ(codec.BuildRequestText("{}", nullptr, failed), "");
  EXPECT_EQ(failed.status_code, "9000");
  ReplyStatus failedHeader;
  EXPECT_EQ(codec.BuildRequestText(nullptr, "{}", failedHeader), "");
  EXPECT_EQ(failedHeader.error_reason, "data format is error.");
  EXPECT_EQ(failedHeader.resolution, "");
}

TEST(CallerHeaders, TheLookUpHeaderIsCompletedLikeACallersHeader) {
  JsonCodec codec;
  std::string header, body;
  codec.BuildLkpHeader(header);
  codec.BuildLkpBody(body, "svc", "k");
  ReplyStatus status;
  std::string text = codec.BuildRequestText(header.c_str(), body.c_str(), status);
  EXPECT_EQ(status.status_code, "0");
  EXPECT_NE(text.find("\"pkg_name\":\"" + GetHostExeName() + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"version\":\"4.0\"}\n,\"body\":{\"key\":\"k\",\"serviceName\":\"svc\"}\n}"),
            std::string::npos)
      << text;
  std::smatch built, sent;
  std::regex id("\"transaction_id\":\"(APP-ID-1Framework\\.LKPRequest\\d+)\"");
  ASSERT_TRUE(std::regex_search(header, built, id));
  ASSERT_TRUE(std::regex_search(text, sent, id));
  RequestInfo info;
  codec.ParseRequestHeader(header, info);
  EXPECT_EQ(info.transaction_id, built[1].str()) << "the record keeps the id as built";
  EXPECT_EQ(info.version, "5.3.0.300");
}

// Read once when the request is made, built at each send: the record as the
// header's own reading gives it, and a fresh transaction id at every send.
TEST(CallerHeaders, APreparedHeaderIsBuiltAnewAtEachSend) {
  JsonCodec codec;
  const std::string header = "{\"srv_name\":\"S\",\"api_name\":\"A\",\"transaction_id\":\"t\"}";
  RequestInfo info, read;
  PreparedHeader prepared;
  codec.PrepareCallerHeader(header, info, prepared);
  codec.ParseRequestHeader(header, read);
  EXPECT_EQ(std::tie(info.srv_name, info.api_name, info.transaction_id, info.app_id),
            std::tie(read.srv_name, read.api_name, read.transaction_id, read.app_id));
  const std::regex text("\\{\"header\":\\{\"api_name\":\"A\"," + std::string(kIds) +
                        ",\"srv_name\":\"S\",\"transaction_id\":\"(APP-ID-1A\\d{15,23})\"\\}\n,\"body\":\\{\\}\\}");
  std::smatch first, second;
  ReplyStatus status;
  const std::string once = codec.BuildRequestText(prepared, "{}", status);
  const std::string again = codec.BuildRequestText(prepared, "{}", status);
  ASSERT_TRUE(std::regex_match(once, first, text)) << once;
  ASSERT_TRUE(std::regex_match(again, second, text)) << again;
  EXPECT_NE(first[1].str(), second[1].str());

  // A header with a NUL: the record reads it whole, the text is made up to the NUL.
  RequestInfo cutInfo;
  codec.PrepareCallerHeader(std::string("{\"srv_name\":\"S\"}\0x", 18), cutInfo, prepared);
  EXPECT_EQ(cutInfo.srv_name, "");
  EXPECT_EQ(codec.BuildRequestText(prepared, "{}", status),
            "{\"header\":{" + std::string(kIds) + ",\"srv_name\":\"S\"}\n,\"body\":{}}");
  codec.PrepareCallerHeader("{", cutInfo, prepared);
  ReplyStatus failed;
  EXPECT_EQ(codec.BuildRequestText(prepared, "{}", failed), "");
  EXPECT_EQ(failed.status_code, "9000");
}

TEST(CallerHeaders, RecordKeepsTheCallersValues) {
  JsonCodec codec;
  RequestInfo info;
  codec.ParseRequestHeader("{\"version\":\"1.2.3\",\"srv_name\":\"S\",\"api_name\":\"A\",\"app_id\":\"mine\","
                           "\"pkg_name\":\"p\",\"sdk_version\":\"9\",\"session_id\":\"s\",\"transaction_id\":\"t\","
                           "\"kitSdkVersion\":\"k\",\"apiLevel\":4}",
                           info);
  EXPECT_EQ(info.version, "1.2.3");
  EXPECT_EQ(info.srv_name, "S");
  EXPECT_EQ(info.api_name, "A");
  EXPECT_EQ(info.app_id, "APP-ID-1");
  EXPECT_EQ(info.pkg_name, "p");
  EXPECT_EQ(info.sdk_version, "5.3.0.300");
  EXPECT_EQ(info.session_id, "s");
  EXPECT_EQ(info.transaction_id, "t");
  EXPECT_EQ(info.kitSdkVersion, "k");
  EXPECT_EQ(info.apiLevel, "4");

  RequestInfo untouched;
  untouched.version = "keep";
  codec.ParseRequestHeader("", untouched);
  codec.ParseRequestHeader("{", untouched);
  EXPECT_EQ(untouched.version, "keep");
  EXPECT_EQ(untouched.app_id, "");

  RequestInfo partial;
  codec.ParseRequestHeader("{\"apiLevel\":\"2\",\"api_name\":[1],\"version\":\"v\"}", partial);
  EXPECT_EQ(partial.apiLevel, "2") << "set before the unusable value";
  EXPECT_EQ(partial.version, "") << "stopped at api_name";
}

// ---- replies ----------------------------------------------------------------

struct Reply {
  char* body = nullptr;
  char* header = nullptr;
  ReplyStatus status;
  explicit Reply(const char* text) { JsonCodec().ParseReply(text, body, header, status); }
  ~Reply() {
    std::free(body);
    std::free(header);
  }
};

TEST(Replies, SplitIntoWrittenTexts) {
  Reply reply("{\"header\":{\"status_code\":\"1\",\"error_code\":\"907135002\"},\"body\":{}}");
  EXPECT_EQ(reply.status.status_code, "0");
  EXPECT_EQ(reply.status.error_reason, "success");
  ASSERT_TRUE(reply.header && reply.body);
  EXPECT_STREQ(reply.header, "{\"error_code\":\"907135002\",\"status_code\":\"1\"}\n");
  EXPECT_STREQ(reply.body, "{}\n");

  Reply noBody("{\"header\":{}}");
  ASSERT_TRUE(noBody.body);
  EXPECT_STREQ(noBody.body, "null\n");
  EXPECT_STREQ(noBody.header, "{}\n");
}

TEST(Replies, UnusableRepliesFailWithoutTexts) {
  for (const char* text : {"[]", "", "{", "5", "\"x\""}) {
    Reply reply(text);
    EXPECT_EQ(reply.status.status_code, "9000") << text;
    EXPECT_EQ(reply.status.error_code, "9000") << text;
    EXPECT_EQ(reply.status.error_reason, "data format is error.") << text;
    EXPECT_EQ(reply.body, nullptr) << text;
    EXPECT_EQ(reply.header, nullptr) << text;
  }
  Reply null(nullptr);
  EXPECT_EQ(null.status.status_code, "9000");
}

TEST(Replies, NestingPastTheReadersLimitDoesNotParse) {
  // The reply object is the first level, so the body's arrays bring it to 1000.
  const std::string deepest = std::string(999, '[') + std::string(999, ']');
  Reply fits(("{\"header\":{},\"body\":" + deepest + "}").c_str());
  EXPECT_EQ(fits.status.status_code, "0");
  Reply tooDeep(("{\"header\":{},\"body\":[" + deepest + "]}").c_str());
  EXPECT_EQ(tooDeep.status.status_code, "9000");
  EXPECT_EQ(tooDeep.body, nullptr);
}

// A reply of more values than the parse budget holds is not parsed at all; one
// of the same bytes where the commas are inside a string is.
TEST(Replies, MoreValuesThanTheParseBudgetHoldsDoNotParse) {
  const size_t values = kParseBudgetBytes / kParseBytesPerValue + 1;
  std::string zeros(2 * values - 1, ',');
  for (size_t i = 0; i < zeros.size(); i += 2) zeros[i] = '0';
  Reply tooMany(("{\"header\":{},\"body\":[" + zeros + "]}").c_str());
  EXPECT_EQ(tooMany.status.status_code, "9000");
  EXPECT_EQ(tooMany.status.error_reason, "data format is error.");
  EXPECT_EQ(tooMany.body, nullptr);
  Reply inAString(("{\"header\":{},\"body\":[\"" + zeros + "\"]}").c_str());
  EXPECT_EQ(inAString.status.status_code, "0");
}

TEST(ParseBudget, CountsWhatATextCanMakeOutsideStrings) {
  struct Case {
    std::string text;
    size_t values;
  } cases[] = {
      {"0", 1},
      {"[0,0,{\"a\":[]}]", 6},
      {R"(["a,b[{"])", 2},
      {R"(["a\",b",1])", 3},   // an escaped quote does not end the string
      {R"(["a\\",1])", 3},    // an escaped backslash does not escape the quote
      {"[0/*c*/,0]", 5},       // comments are kept with their values
  };
  for (const Case& c : cases) EXPECT_EQ(CountJsonValues(c.text), c.values) << c.text;
  EXPECT_EQ(EstimateParseBytes("[0,0]"), 3 * kParseBytesPerValue + 5);
}

TEST(ParseBudget, AParseWaitsForRoomOthersHold) {
  ParseBudgetHold most;
  ASSERT_TRUE(most.Acquire(kParseBudgetBytes - 100));
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    ParseBudgetHold more;
    acquired = more.Acquire(1000);
  });
  // While `most` holds the room, the waiter cannot have it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  most.reset();
  waiter.join();
  EXPECT_TRUE(acquired);
  ParseBudgetHold over;
  EXPECT_FALSE(over.Acquire(kParseBudgetBytes + 1));
}

TEST(Replies, ErrorCodeOfAHeader) {
  JsonCodec codec;
  std::string code = "before";
  codec.GetErrorCode("{\"error_code\":\"907135005\"}", code);
  EXPECT_EQ(code, "907135005");
  codec.GetErrorCode("{\"error_code\":907135006}", code);
  EXPECT_EQ(code, "907135006");
  codec.GetErrorCode("{", code);
  EXPECT_EQ(code, "907135006");
  codec.GetErrorCode("[1]", code);
  EXPECT_EQ(code, "907135006");
  codec.GetErrorCode("{}", code);
  EXPECT_EQ(code, "");
}

TEST(LocalErrors, TimeOutReply) {
  JsonCodec codec;
  ReplyStatus status;
  codec.FillStatus("9003", "Sending Message is TimeOut.", status);
  EXPECT_EQ(status.resolution, "");
  std::string header, body;
  codec.BuildErrorHeader(status, header);
  codec.BuildEmptyBody(body);
  EXPECT_EQ(header,
            "{\"api_name\":\"\",\"app_id\":\"\",\"error_code\":\"9003\",\"error_reason\":\"Sending Message is "
            "TimeOut.\",\"pkg_name\":\"\",\"resolution\":\"\",\"session_id\":\"\",\"srv_name\":\"\","
            "\"status_code\":\"9003\",\"transaction_id\":\"\",\"version\":\"\"}\n");
  EXPECT_EQ(body, "{}\n");
}

// ---- broadcasts -------------------------------------------------------------

UpdateNotifyMsg Notify(const std::string& text) {
  UpdateNotifyMsg msg;
  JsonCodec().ParseUpdateNotify(text, msg);
  return msg;
}

TEST(Broadcasts, IsUserAgree) {
  EXPECT_EQ(Notify("{\"header\":{\"action\":\"a\"},\"notifyMsg\":{}}").isUserAgree, -1);
  EXPECT_EQ(Notify("{\"notifyMsg\":{\"isUserAgree\":\"1\"}}").isUserAgree, 1);
  EXPECT_EQ(Notify("{\"notifyMsg\":{\"isUserAgree\":2}}").isUserAgree, 2);
  EXPECT_EQ(Notify("{\"notifyMsg\":{\"isUserAgree\":true}}").isUserAgree, 0);
  EXPECT_EQ(Notify("{\"header\":{\"isUserAgree\":\"1\"}}").isUserAgree, 0) << "named elsewhere: read as missing";
}

TEST(Broadcasts, KitsInOrderWithTheirOwnApiLevels) {
  UpdateNotifyMsg msg = Notify(
      "{\"header\":{\"action\":\"com.vorlane.tsy.updateKit\"},\"notifyMsg\":{\"level\":\"L\",\"version\":\"V\","
      "\"kits\":[{\"kitName\":\"a\",\"kitVersion\":\"1\",\"apiLevel\":\"5\"},{\"kitName\":\"b\"},"
      "{\"kitName\":\"c\",\"apiLevel\":7},null]}}");
  EXPECT_EQ(msg.action, "com.vorlane.tsy.updateKit");
  EXPECT_EQ(msg.level, "L");
  EXPECT_EQ(msg.version, "V");
  ASSERT_EQ(msg.kits.size(), 4u);
  EXPECT_EQ(msg.kits[0].kitName, "a");
  EXPECT_EQ(msg.kits[0].kitVersion, "1");
  EXPECT_EQ(msg.kits[0].apiLevel, 5);
  EXPECT_EQ(msg.kits[1].kitName, "b");
  EXPECT_EQ(msg.kits[1].apiLevel, 0);
  EXPECT_EQ(msg.kits[2].apiLevel, 7);
  EXPECT_EQ(msg.kits[3].kitName, "");
}

TEST(Broadcasts, UnusableValuesStopTheReadingKeepingWhatCameBefore) {
  UpdateNotifyMsg msg = Notify("{\"header\":{\"action\":\"A\"},\"notifyMsg\":\"text\"}");
  EXPECT_EQ(msg.action, "A");
  EXPECT_TRUE(msg.kits.empty());
  msg = Notify("{\"notifyMsg\":{\"kits\":[{\"kitName\":\"a\"},5,{\"kitName\":\"c\"}]}}");
  ASSERT_EQ(msg.kits.size(), 1u);
  EXPECT_EQ(msg.kits[0].kitName, "a");
  EXPECT_TRUE(Notify("{\"notifyMsg\":{\"kits\":{\"kitName\":\"a\"}}}").kits.empty());
  EXPECT_EQ(Notify("{").isUserAgree, -1);
}

TEST(Broadcasts, ActionOnlyFromTheHeader) {
  JsonCodec codec;
  UpdateNotifyMsg msg;
  msg.action = "preset";
  codec.ParseUpdateNotify("{\"notifyMsg\":{\"action\":\"inside\",\"version\":\"1\"},\"header\":{\"version\":\"2\"}}", msg);
  EXPECT_EQ(msg.action, "");
  EXPECT_EQ(msg.version, "1");

  std::string action;
  codec.GetBroadcastAction("{\"notifyMsg\":{\"action\":\"inside\"}}", action);
  EXPECT_EQ(action, "");
  action = "untouched";
  codec.GetBroadcastAction("{\"header\":{}}", action);
  EXPECT_EQ(action, "untouched");
  codec.GetBroadcastAction("[\"action\"]", action);
  EXPECT_EQ(action, "untouched");
  codec.GetBroadcastAction("{\"header\":{\"action\":\"com.vorlane.tsy.updateKitUserConfirm\"}}", action);
  EXPECT_EQ(action, "com.vorlane.tsy.updateKitUserConfirm");
}

}  // namespace
}  // namespace tsy
