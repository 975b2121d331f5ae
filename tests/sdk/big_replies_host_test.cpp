// Host only: a client under an address-space limit that parsing a flood of values
// would break.
#include <sys/resource.h>

#include <functional>
#include <cstdlib>

#include "sdk/sdk_fixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TSY_SANITIZED 1
#endif

namespace tsy::test {
namespace {

using BigReplies = SdkTest;

// A reply just under the frame limit, of values only: parsed, it would take some
// 850 MB.
[[maybe_unused]] std::string ReplyOfZeros() {
  std::string zeros((16u << 20) - 64, ',');
  for (size_t i = 0; i < zeros.size(); i += 2) zeros[i] = '0';
  if (zeros.back() == ',') zeros.back() = '0';
  return R"({"header":{"error_code":"0"},"body":[)" + zeros + "]}";
}

// In the child process the death test makes (its own service, its own limit).
[[maybe_unused]] int OneResultOfCode9000(const std::string& reply,
                                         std::function<stub::Response(const stub::Received&)>& respond) {
  rlimit limit{768u << 20, 768u << 20};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  respond = [&reply](const stub::Received&) {
    stub::Response r;
    r.reply = reply;
    return r;
  };
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  if (!callback.WaitFor(1, 20000)) return 3;
  if (callback.WaitFor(2, 300)) return 4;
  return callback.results()[0].code == 9000 ? 0 : 5;
}

TEST_F(BigReplies, AFloodOfValuesFailsAsUnparsableInsteadOfExhaustingMemory) {
#if defined(TSY_SANITIZED)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string reply = ReplyOfZeros();
  EXPECT_EXIT(std::_Exit(OneResultOfCode9000(reply, respond)), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace tsy::test
