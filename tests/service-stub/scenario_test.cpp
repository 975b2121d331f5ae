#include "service-stub/scenario.h"

#include <gtest/gtest.h>

#include "service-stub/frame_record.h"

namespace tsy::stub {
namespace {

Received RequestWith(const std::string& text) { return Received{ipc::FrameKind::kRequest, 0x80034, 1, text}; }

TEST(Scenario, FirstMatchingRuleAnswersElseTheDefault) {
  Scenario scenario;
  std::string why;
  ASSERT_TRUE(Scenario::Parse(R"({
    "rules": [
      {"match": {"action": "query", "kind": 2}, "reply": "two", "delay_ms": 30, "broadcasts": ["b1", "b2"]},
      {"match": {"action": "query"}, "reply": "any query"},
      {"match": {"action": "silent"}, "reply": null},
      {"match": {"action": "empty"}, "reply": ""}
    ],
    "default_reply": "default"
  })", scenario, why)) << why;

  struct Case {
    const char* request;
    std::optional<std::string> reply;
  } cases[] = {
      {R"({"header":{"action":"query","kind":2},"body":{}})", "two"},
      {R"({"header":{"kind":2,"action":"query","extra":true}})", "two"},
      {R"({"header":{"action":"query","kind":"2"}})", "any query"},  // a text is not the number
      {R"({"header":{"action":"query"}})", "any query"},
      {R"({"header":{"action":"silent"}})", std::nullopt},
      {R"({"header":{"action":"empty"}})", ""},
      {R"({"header":{"action":"other"}})", "default"},
      {R"({"body":{"action":"query"}})", "default"},  // only the header is matched
      {"not json", "default"},
      {"", "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(scenario.Answer(RequestWith(c.request)).reply, c.reply) << c.request;

  Response first = scenario.Answer(RequestWith(cases[0].request));
  EXPECT_EQ(first.delayMs, 30u);
  EXPECT_EQ(first.broadcasts, (std::vector<std::string>{"b1", "b2"}));
}

TEST(Scenario, NoDefaultMeansNoReplyAndTimedBroadcastsAreRead) {
  Scenario scenario;
  std::string why;
  ASSERT_TRUE(Scenario::Parse(R"({"broadcasts":[{"after_ms":0,"text":"ready"},{"after_ms":250,"text":"later"}]})",
                              scenario, why))
      << why;
  EXPECT_FALSE(scenario.Answer(RequestWith(R"({"header":{}})")).reply);
  ASSERT_EQ(scenario.broadcasts().size(), 2u);
  EXPECT_EQ(scenario.broadcasts()[1].afterMs, 250u);
  EXPECT_EQ(scenario.broadcasts()[1].text, "later");
}

TEST(Scenario, ARuleWithTimesAnswersThatOftenThenGivesWay) {
  Scenario scenario;
  std::string why;
  ASSERT_TRUE(Scenario::Parse(R"({"rules":[{"match":{"api_name":"A"},"reply":"first","times":2}],
                                  "default_reply":"later"})",
                              scenario, why))
      << why;
  const Received request = RequestWith(R"({"header":{"api_name":"A"}})");
  EXPECT_EQ(scenario.Answer(request).reply, "first");
  EXPECT_EQ(scenario.Answer(request).reply, "first");
  EXPECT_EQ(scenario.Answer(request).reply, "later");
}

TEST(Scenario, RefusesWhatIsNotAScenario) {
  const char* bad[] = {
      "[]",
      "{",
      R"({"rules": {}})",
      R"({"rules": [{"match": [1]}]})",
      R"({"rules": [{"reply": 3}]})",
      R"({"rules": [{"delay_ms": -1}]})",
      R"({"rules": [{"broadcasts": [1]}]})",
      R"({"default_reply": 1})",
      R"({"broadcasts": [{"after_ms": 1}]})",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
  };
  for (const char* text : bad) {
    Scenario scenario;
    std::string why;
    EXPECT_FALSE(Scenario::Parse(text, scenario, why)) << text;
  }
}

TEST(FrameRecord, OneJsonLinePerFrame) {
  EXPECT_EQ(FrameRecord::Line(Received{ipc::FrameKind::kRequest, 0x80034, -5, "a\"b\\c\n\x01"}),
            "{\"kind\":\"request\",\"type\":524340,\"id\":-5,\"text\":\"a\\\"b\\\\c\\n\\u0001\"}\n");
  EXPECT_EQ(FrameRecord::Line(Received{ipc::FrameKind::kComplete, 0, 42, ""}), "{\"kind\":\"complete\",\"id\":42}\n");
}

}  // namespace
}  // namespace tsy::stub
