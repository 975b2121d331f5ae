/*
 * Runs a TessalyIPCMessageClient against a stub server that the test scripts by hand: replies out
 * of order, late or twice, raw bytes, lost connections. Requests with the text "hold" stay
 * unanswered until the test replies itself, while others come back as "re:" plus their text.
 * Client callbacks run on the client's own threads, so the tests order events through counters and
 * awaited frames. Frames on one connection are read in order, so a round trip made after a stray
 * frame shows that the stray one has been read. Checks that something did not happen come after
 * such a round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ipcmessage/client_core.h"
#include "ipcmessage/client_fixture.h"
#include "ipcmessage/delivery_budget.h"
#include "platform/tick.h"

#if defined(TSY_TEST_CLOCK)
// Exists in builds with TSY_TEST_CLOCK. The flood test compares two readings, so whatever was
// dropped earlier in the process does not disturb it.
extern "C" unsigned long long tsy_ipc_test_dropped_broadcasts();
#endif

namespace tsy::test {
namespace {

TEST_F(ClientTest, SynchronousRoundTripCarriesTheRecordAndTheText) {
  std::string reply;
  ASSERT_TRUE(SendSync(41, "{\"header\":{}}", &reply));
  EXPECT_EQ(reply, "re:{\"header\":{}}");
  auto frames = server_->Frames();
  // One frame also shows that an answered synchronous send has put no completion notice on the
  // wire by this point.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, ipc::FrameKind::kRequest);
  EXPECT_EQ(frames[0].type, kRequestType);
  EXPECT_EQ(frames[0].id, 41);
  EXPECT_EQ(frames[0].text, "{\"header\":{}}");
}

TEST_F(ClientTest, TextIsCutAtTheFirstNulAndNeverReadPastItsLength) {
  // The explicit length keeps the embedded NUL and what follows it (3 + 1 + 3 bytes); built from
  // the bare literal, the string would end at "abc" and the cut would not be tested.
  std::string text("abc\0def", 7);
  Request request(1, text);
  TagIPCMessageItemRecv recv;
  ASSERT_TRUE(client_->SendIPCMessage(request.item, 0x660008, recv, kLimitMs));
  EXPECT_EQ(recv.data, "re:abc");

  Request unterminated(2, "xyz");
  // Now the stated length does the cutting: two of the three characters count, so the echo is
  // "re:xy" and the z stays behind.
  unterminated.item.dataLength = 2;  // no NUL within the stated length
  ASSERT_TRUE(client_->SendIPCMessage(unterminated.item, 0x660008, recv, kLimitMs));
  EXPECT_EQ(recv.data, "re:xy");
}

TEST_F(ClientTest, ManyConcurrentSendersEachGetTheirOwnReply) {
  // The ids run from 1000 to 1199, one per message. Thread 2 at i = 3 uses id 1000 + 2 * 25 + 3 =
  // 1053 and the callback at index 53, so no two threads touch the same callback.
  constexpr int kThreads = 8, kPerThread = 25;
  std::atomic<int> wrong{0};
  std::vector<std::unique_ptr<RecordingCallBack>> callbacks(kThreads * kPerThread);
  for (auto& c : callbacks) c = std::make_unique<RecordingCallBack>();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        int id = 1000 + t * kPerThread + i;
        std::string text = "m" + std::to_string(id);
        // Even turns send synchronously and odd ones asynchronously, so both kinds of waiting
        // request are in flight together and an answer given to the wrong one shows in its text.
        if (i % 2 == 0) {
          std::string reply;
          if (!SendSync(id, text, &reply) || reply != "re:" + text) ++wrong;
        } else if (!SendAsync(id, text, callbacks[id - 1000].get())) {
          ++wrong;
        }
      }
    });
  }
  // The join proves that each send has returned, not that the asynchronous replies have arrived;
  // those are waited for one by one below.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int id = 1000; id < 1000 + kThreads * kPerThread; ++id) {
    // This recovers the sender's i, whose parity chose the kind of send. The parity of the id
    // would not do: id 1025 has the odd offset 25 but is thread 1 at i = 0, a synchronous send
    // with an unused callback.
    if ((id - 1000) % kPerThread % 2 == 0) continue;
    RecordingCallBack& c = *callbacks[id - 1000];
    ASSERT_TRUE(c.calls.WaitFor(1));
    EXPECT_EQ(c.replies(), std::vector<std::string>{"re:m" + std::to_string(id)});
  }
}

TEST_F(ClientTest, RepliesInAnyOrderReachTheirOwnCallbacks) {
  RecordingCallBack callbacks[5];
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(SendAsync(i + 1, "hold", &callbacks[i]));
  // All five requests are outstanding before the first reply goes out, so matching replies by
  // order of sending would fail; the id has to decide.
  AwaitFrames(5);
  for (int id : {4, 2, 5, 1, 3}) ASSERT_TRUE(server_->Reply(id, "reply " + std::to_string(id)));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(callbacks[i].calls.WaitFor(1));
    EXPECT_EQ(callbacks[i].replies(), std::vector<std::string>{"reply " + std::to_string(i + 1)});
  }
}

TEST_F(ClientTest, SynchronousSendReturnsFalseAtTheLimitAndDropsTheLateReply) {
  // Starts as true so that the false checked below can only come from the send. The caller thread
  // writes it and the join makes it readable here.
  bool result = true;
  std::thread caller([&] {
    std::string reply;
    result = SendSync(7, "hold", &reply, kPassingLimitMs);
  });
  // The limit is passed once the server holds the request, so the failure is a missing reply and
  // not a failed write.
  AwaitFrames(1);
  PassTheLimit(6);
  caller.join();
  EXPECT_FALSE(result);
  ASSERT_TRUE(server_->Reply(7, "late"));
  // Waits until the late reply has been read and shows that dropping it left the connection in
  // use.
  ExpectRoundTrip(8);
}

TEST_F(ClientTest, AsynchronousRequestPastItsLimitIsGivenUpOnAndItsLateReplyDropped) {
  RecordingCallBack late, in_time;
  ASSERT_TRUE(SendAsync(7, "hold", &late, kPassingLimitMs));
  AwaitFrames(1);
  PassTheLimit(6);
  // Noticed while the reader waits: nothing else arrives to wake it.
  ASSERT_TRUE(late.calls.WaitFor(1));
  EXPECT_EQ(late.replies(), kGivenUp);
  // The give-up reaches the callback on a thread of the client, not on the one that sent the
  // request.
  EXPECT_NE(late.threads()[0], std::this_thread::get_id());
  // A second request is outstanding when the late reply to 7 comes in, so the test also shows that
  // dropping the one does not disturb the other.
  ASSERT_TRUE(SendAsync(8, "hold", &in_time));
  AwaitRequest(8);
  ASSERT_TRUE(server_->Reply(7, "late"));
  ASSERT_TRUE(server_->Reply(8, "in time"));
  ASSERT_TRUE(in_time.calls.WaitFor(1));
  ExpectRoundTrip(9);
  EXPECT_EQ(late.replies(), kGivenUp);
  EXPECT_EQ(in_time.replies(), std::vector<std::string>{"in time"});
}

// The give-up pass goes by the limits in the order they pass: what it kept of a
// request that ended must not reach a later one that took the same id.
TEST_F(ClientTest, ALimitOfAnEndedRequestDoesNotGiveUpOnTheNextWithItsId) {
  RecordingCallBack first, second, witness;
  // Answered at once, so the request ends well before its limit. That limit is still to come when
  // id 7 is taken again below.
  ASSERT_TRUE(SendAsync(7, "re", &first, kPassingLimitMs));
  ASSERT_TRUE(first.calls.WaitFor(1));
  TessalyNotifyComplete(7);
  // The far longer limit keeps this request alive when the short ones pass. A give-up here could
  // only stem from the first request's limit.
  ASSERT_TRUE(SendAsync(7, "hold", &second, 4 * kLimitMs));
  ASSERT_TRUE(SendAsync(8, "hold", &witness, kPassingLimitMs));
  AwaitRequest(8);
  PassTheLimit(9);
  // The witness's limit passes after the first's: the pass that gave up on it
  // had come to the first's already.
  ASSERT_TRUE(witness.calls.WaitFor(1));
  EXPECT_EQ(witness.replies(), kGivenUp);
  ASSERT_TRUE(server_->Reply(7, "second"));
  ASSERT_TRUE(second.calls.WaitFor(1));
  EXPECT_EQ(second.replies(), std::vector<std::string>{"second"});
  EXPECT_EQ(first.replies(), std::vector<std::string>{"re:re"});
  TessalyNotifyComplete(7);
  TessalyNotifyComplete(8);
}

TEST_F(ClientTest, NotifyCompleteCancelsAReplyNotYetDeliveredAndTellsTheService) {
  RecordingCallBack callback;
  ASSERT_TRUE(SendAsync(7, "hold", &callback));
  AwaitFrames(1);
  // The server still holds request 7, so there is no reply yet to deliver: the notice has to
  // cancel the callback in advance.
  TessalyNotifyComplete(7);
  // Frame 0 is the request and frame 1 the notice. Waiting for both means the reply below is sent
  // after the server has the notice.
  AwaitFrames(2);
  ASSERT_TRUE(server_->Reply(7, "after complete"));
  ExpectRoundTrip(8);
  EXPECT_EQ(callback.calls.Value(), 0u);
  auto frames = server_->Frames();
  EXPECT_EQ(frames[1].kind, ipc::FrameKind::kComplete);
  EXPECT_EQ(frames[1].id, 7);
}

TEST_F(ClientTest, NotifyCompleteWaitsForTheRunningOnReply) {
  std::mutex order_mu;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(order_mu);
    order.push_back(what);
  };
  Counter entered, release;
  RecordingCallBack callback;
  // Holds OnReply open until released, and notes its end as the last step, so the recorded order
  // shows whether the completion waited for the whole call.
  callback.on_reply = [&](const std::string&) {
    entered.Add();
    release.WaitFor(1);
    note("reply returned");
  };
  ASSERT_TRUE(SendAsync(7, "hold", &callback));
  AwaitFrames(1);
  ASSERT_TRUE(server_->Reply(7, "r"));
  // OnReply must be running before the completer starts; otherwise the notice could cancel the
  // reply instead of waiting for it.
  ASSERT_TRUE(entered.WaitFor(1));
  std::thread completer([&] {
    TessalyNotifyComplete(7);
    note("complete returned");
  });
  // The completer may or may not have entered its call by now. Either way the order must be the
  // same, so the test needs no sleep.
  release.Add();
  completer.join();
  EXPECT_EQ(order, (std::vector<std::string>{"reply returned", "complete returned"}));
}

// However the first request with an id ended, a second one may take the id only
// after the first's completion notice, which then cannot reach the second.
TEST_F(ClientTest, AnIdStaysReservedUntilItsCompletionNotice) {
  enum class End { kAnswered, kLimitPassed, kConnectionLost, kClientRestarted };
  const struct {
    const char* name;
    End end;
  } cases[] = {
      {"answered", End::kAnswered},
      {"its limit passed", End::kLimitPassed},
      {"its connection lost", End::kConnectionLost},
      {"the client stopped and started", End::kClientRestarted},
  };
  // Total connections the server has seen. Only the lost and the restarted case raise it, so the
  // waits below ask for 2 and then 3.
  size_t connections = 1;
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    id += 100;
    RecordingCallBack first, second;
    if (c.end == End::kAnswered) {
      ASSERT_TRUE(SendAsync(id, "re", &first));
      ASSERT_TRUE(first.calls.WaitFor(1));
    } else {
      // All three unanswered cases use the passing limit, but only one of them moves time past it;
      // in the others the disconnect or the stop ends the request first.
      ASSERT_TRUE(SendAsync(id, "hold", &first, kPassingLimitMs));
      AwaitRequest(id);
    }
    if (c.end == End::kLimitPassed) PassTheLimit(id + 1);
    if (c.end == End::kConnectionLost) server_->DropClients();
    if (c.end == End::kClientRestarted) {
      TessalyStopIPCClient();
      TessalyStartIPCClient();
    }
    if (c.end == End::kConnectionLost || c.end == End::kClientRestarted) {
      ASSERT_TRUE(server_->WaitForConnections(++connections, 20000));
    }
    // From here the first request is over, yet its id is still taken: both kinds of send must
    // refuse it until the notice.
    ASSERT_TRUE(first.calls.WaitFor(1));
    std::string reply;
    EXPECT_FALSE(SendAsync(id, "re", &second));
    EXPECT_FALSE(SendSync(id, "re", &reply));

    // Counted after the refused sends, so the two frames awaited next are the notice and the new
    // request. The notice must come first on the wire, or the service could apply it to the second
    // request.
    const size_t before = server_->Frames().size();
    TessalyNotifyComplete(id);
    ASSERT_TRUE(SendAsync(id, "hold", &second));
    AwaitFrames(before + 2);
    auto frames = server_->Frames();
    EXPECT_EQ(frames[before].kind, ipc::FrameKind::kComplete);
    EXPECT_EQ(frames[before].id, id);
    ASSERT_TRUE(server_->Reply(id, "second"));
    ASSERT_TRUE(second.calls.WaitFor(1));
    EXPECT_EQ(second.replies(), std::vector<std::string>{"second"});
    // The first callback has exactly one call, the answer or the give-up. The second request's
    // reply with the same id did not reach it.
    EXPECT_EQ(first.replies(), c.end == End::kAnswered ? std::vector<std::string>{"re:re"} : kGivenUp);
    // Frees the id and waits for an OnReply still running, so the client is done with `second`
    // before the loop body destroys it.
    TessalyNotifyComplete(id);
  }
}

TEST_F(ClientTest, NoticeForAnIdASynchronousSendHoldsLeavesItBe) {
  bool result = false;
  std::string reply;
  std::thread caller([&] { result = SendSync(7, "hold", &reply); });
  // The notice must find the synchronous request already waiting, or there would be nothing for it
  // to disturb.
  AwaitRequest(7);
  TessalyNotifyComplete(7);
  ASSERT_TRUE(server_->Reply(7, "answer"));
  caller.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(reply, "answer");
  // The notice is not even sent on: the service might otherwise drop a request whose caller is
  // still waiting for the answer.
  for (const auto& frame : server_->Frames()) EXPECT_NE(frame.kind, ipc::FrameKind::kComplete);
}

TEST_F(ClientTest, CallbacksThatThrowLeaveTheDeliveryThreadsWorking) {
  std::mutex mu;
  std::vector<std::string> seen;
  Counter broadcasts;
  client_->RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem& item) {
    {
      std::lock_guard<std::mutex> lock(mu);
      seen.emplace_back(item.data);
    }
    // Counted before the throw, so the count reaches two only if the handler is called again after
    // its exception.
    broadcasts.Add();
    if (std::string(item.data) == "throws") throw std::runtime_error("client fault");
  });
  RecordingCallBack throwing, next;
  Counter thrown;
  throwing.on_reply = [&](const std::string&) {
    thrown.Add();
    throw std::runtime_error("client fault");
  };
  ASSERT_TRUE(SendAsync(1, "re", &throwing));
  ASSERT_TRUE(thrown.WaitFor(1));
  // Sent after the first callback has reached its throw; its reply shows that deliveries go on.
  ASSERT_TRUE(SendAsync(2, "re", &next));
  ASSERT_TRUE(next.calls.WaitFor(1));

  server_->Broadcast(kBroadcastType, "throws");
  server_->Broadcast(kBroadcastType, "after");
  ASSERT_TRUE(broadcasts.WaitFor(2));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(seen, (std::vector<std::string>{"throws", "after"}));
}

// Ten callbacks hold ten reply threads, so the eleventh reply needs one more. A pool of ten or
// fewer would leave it queued until the release.
TEST_F(ClientTest, ElevenReplyWhileTenCallbacksAreBlocked) {
  constexpr int kBlocked = 10;
  Counter entered, release;
  RecordingCallBack blocked[kBlocked], eleventh;
  for (auto& b : blocked)
    b.on_reply = [&](const std::string&) {
      entered.Add();
      release.WaitFor(1);
    };
  for (int i = 0; i < kBlocked; ++i) ASSERT_TRUE(SendAsync(i + 1, "re", &blocked[i]));
  ASSERT_TRUE(entered.WaitFor(kBlocked));
  ASSERT_TRUE(SendAsync(99, "re", &eleventh));
  EXPECT_TRUE(eleventh.calls.WaitFor(1));
  // One Add lets all ten go: a wait is met once the count reaches its value and takes nothing from
  // it.
  release.Add();
  // The callbacks are locals, so each must have been called before the array goes out of scope.
  for (auto& b : blocked) ASSERT_TRUE(b.calls.WaitFor(1));
}

TEST_F(ClientTest, BroadcastsOfTheRegisteredTypeArriveInOrder) {
  std::mutex mu;
  std::vector<std::string> seen;
  Counter count;
  client_->RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem& item) {
    EXPECT_EQ(item.messageType, kBroadcastType);
    {
      std::lock_guard<std::mutex> lock(mu);
      seen.emplace_back(item.data);
    }
    count.Add();
  });
  // Registering a handler sends no request that could be awaited. Without this wait the first
  // broadcasts might go out before the client is connected.
  ASSERT_TRUE(server_->WaitForConnections(1, 20000));
  std::vector<std::string> sent;
  for (int i = 0; i < 50; ++i) {
    sent.push_back("b" + std::to_string(i));
    server_->Broadcast(kBroadcastType, sent.back());
    // Goes out between b25 and b26. Were it handed to the handler, `seen` would hold an extra
    // entry and differ from `sent`.
    if (i == 25) server_->Broadcast(0x80036, "other type");
  }
  ASSERT_TRUE(count.WaitFor(sent.size()));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(seen, sent);
}

TEST_F(ClientTest, ServiceGoingAwayGivesUpOnPendingAndReconnects) {
  RecordingCallBack pending;
  ASSERT_TRUE(SendAsync(7, "hold", &pending));
  AwaitFrames(1);
  server_.reset();  // the service goes away mid-request
  ASSERT_TRUE(pending.calls.WaitFor(1));

  std::string reply;
  EXPECT_FALSE(SendSync(8, "while down", &reply));
  RecordingCallBack refused;
  // A refused send returns false and leaves the callback alone; a caller gets either the false or
  // a call, not both.
  EXPECT_FALSE(SendAsync(9, "while down", &refused));

  StartServer();
  // The count starts afresh with the new server object, so the reconnect is its connection 1.
  ASSERT_TRUE(server_->WaitForConnections(1, 20000));
  // The new service answers the old id: nobody waits for it any more.
  server_->SendRaw(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, kRequestType, 7, "stale"}));
  ExpectRoundTrip(10);
  EXPECT_EQ(pending.replies(), kGivenUp);
  EXPECT_EQ(refused.calls.Value(), 0u);
}

// What the client must do with the bytes: skip the frame and keep the connection, close it and
// connect again, or keep reading until the announced length is complete.
enum class Outcome { kDropsFrame, kClientCloses, kWaitsForTheRest };

struct HostileCase {
  const char* name;
  std::string bytes;
  Outcome outcome;
};

// Encodes an empty reply, then overwrites bytes 16 to 19 with the length, lowest byte first, so
// the header announces a payload that is not there. For 1u << 30 the bytes become 00 00 00 40 in
// hex.
std::string HeaderWithLength(int id, uint32_t length) {
  std::string h = ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, kRequestType, id, std::string()});
  for (int i = 0; i < 4; ++i) h[16 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  return h;
}

std::string ReplyFrame(int id, const std::string& text) {
  return ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, kRequestType, id, text});
}

// Each case is sent while request `id` waits for its reply.
std::vector<HostileCase> HostileCases(int id) {
  // A valid reply but for its first byte, so the magic alone gives cause to refuse it.
  std::string bad_magic = ReplyFrame(id, "x");
  bad_magic[0] = 'X';
  // The first length is the smallest over the limit. The truncated frame announces 100 bytes and
  // brings 9, leaving the client waiting for 91. The unknown id lies far above those in use: 5100
  // while 100 waits.
  return {
      {"length over the limit", HeaderWithLength(id, ipc::kMaxPayload + 1), Outcome::kClientCloses},
      {"1 GiB announced", HeaderWithLength(id, 1u << 30), Outcome::kClientCloses},
      {"bad magic", bad_magic, Outcome::kClientCloses},
      {"truncated frame", HeaderWithLength(id, 100) + "only part", Outcome::kWaitsForTheRest},
      {"unknown id", ReplyFrame(id + 5000, "who?"), Outcome::kDropsFrame},
      {"two replies for one id", ReplyFrame(id, "first") + ReplyFrame(id, "second"), Outcome::kDropsFrame},
      {"a request from the service", ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kRequest, 1, id, "x"}),
       Outcome::kDropsFrame},
  };
}

TEST_F(ClientTest, HostileFramesAreDroppedAndTheClientKeepsWorking) {
  // Makes sure the first connection exists, so that the count below can start at 1.
  ExpectRoundTrip(1);
  size_t connections = 1;
  for (int n = 0; n < static_cast<int>(HostileCases(0).size()); ++n) {
    const int id = 100 * (n + 1);
    // The list is built anew on each turn because its frames carry the id of the request now
    // waiting; the call with 0 above serves for the size alone.
    const HostileCase c = HostileCases(id)[n];
    SCOPED_TRACE(c.name);
    RecordingCallBack callback;
    ASSERT_TRUE(SendAsync(id, "hold", &callback));
    AwaitRequest(id);
    server_->SendRaw(c.bytes);
    if (c.outcome == Outcome::kWaitsForTheRest) server_->DropClients();  // now the stream ends mid-frame
    if (c.outcome != Outcome::kDropsFrame) {
      ASSERT_TRUE(server_->WaitForConnections(++connections, 20000));
      ExpectRoundTrip(id + 1);
      // The old id is answered on the new connection. The next round trip shows that this reply
      // was read, and the callback must still have the give-up as its one call.
      server_->SendRaw(ReplyFrame(id, "too late"));
      ExpectRoundTrip(id + 2);
      ASSERT_TRUE(callback.calls.WaitFor(1));
      EXPECT_EQ(callback.replies(), kGivenUp);
    } else {
      // For a dropped frame the request is still open and this reply answers it. In the case of
      // two replies it was answered by "first" already, which is why the number of calls is
      // checked and not the text.
      server_->SendRaw(ReplyFrame(id, "real"));
      ExpectRoundTrip(id + 1);
      ASSERT_TRUE(callback.calls.WaitFor(1));
      EXPECT_EQ(callback.replies().size(), 1u);
    }
  }
}

TEST_F(ClientTest, StopAndStartKeepTheHandlerAndGiveUpOnWhatWasInFlight) {
  Counter broadcasts;
  client_->RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem&) { broadcasts.Add(); });
  RecordingCallBack in_flight;
  ASSERT_TRUE(SendAsync(7, "hold", &in_flight));
  AwaitFrames(1);

  TessalyStopIPCClient();
  ASSERT_TRUE(in_flight.calls.WaitFor(1));
  std::string reply;
  EXPECT_FALSE(SendSync(8, "stopped", &reply));
  RecordingCallBack refused;
  EXPECT_FALSE(SendAsync(9, "stopped", &refused));
  // The result is not checked, since the stopped client may have left no connection to reply on.
  server_->Reply(7, "after stop");

  TessalyStartIPCClient();
  ASSERT_TRUE(server_->WaitForConnections(2, 20000));
  ExpectRoundTrip(10);
  // The handler was registered before the stop and not again since, so its call shows that a
  // restart keeps it.
  server_->Broadcast(kBroadcastType, "hello again");
  EXPECT_TRUE(broadcasts.WaitFor(1));
  server_->Reply(7, "after start");
  ExpectRoundTrip(11);
  EXPECT_EQ(in_flight.replies(), kGivenUp);  // once: neither the stop nor the start adds a call
  EXPECT_EQ(refused.calls.Value(), 0u);
}

// Every reply thread is blocked in a callback, so what comes next waits in the
// queue when the client stops: the reply queued is still delivered, the request
// in flight is given up on, and a notice cancels a give-up not yet begun.
TEST_F(ClientTest, StopDeliversWhatIsQueuedAndANoticeCancelsAGiveUpNotYetBegun) {
  constexpr size_t kThreads = ipc::ClientCore::kMaxReplyThreads;
  Counter entered, release;
  std::vector<RecordingCallBack> blocked(kThreads);
  for (auto& b : blocked)
    b.on_reply = [&](const std::string&) {
      entered.Add();
      release.WaitFor(1);
    };
  for (size_t i = 0; i < kThreads; ++i) ASSERT_TRUE(SendAsync(static_cast<int>(1000 + i), "re", &blocked[i]));
  ASSERT_TRUE(entered.WaitFor(kThreads));
  RecordingCallBack answered, given_up, completed;
  ASSERT_TRUE(SendAsync(7, "hold", &answered));
  ASSERT_TRUE(SendAsync(8, "hold", &given_up));
  ASSERT_TRUE(SendAsync(9, "hold", &completed));
  // Request 9 was sent last, so once it is in, 7 and 8 are with the server too.
  AwaitRequest(9);
  ASSERT_TRUE(server_->Reply(7, "answer"));
  // It succeeds with every reply thread blocked, so a synchronous reply does not depend on those
  // threads.
  ExpectRoundTrip(10);  // so the answer was read, and queued

  TessalyStopIPCClient();
  // Must come before the release: the give-up for 9 is still queued behind the blocked callbacks,
  // and once begun it could no longer be cancelled.
  TessalyNotifyComplete(9);
  release.Add();
  ASSERT_TRUE(answered.calls.WaitFor(1));
  ASSERT_TRUE(given_up.calls.WaitFor(1));
  EXPECT_EQ(answered.replies(), std::vector<std::string>{"answer"});
  EXPECT_EQ(given_up.replies(), kGivenUp);
  for (auto& b : blocked) ASSERT_TRUE(b.calls.WaitFor(1));

  TessalyStartIPCClient();
  ExpectRoundTrip(11);
  EXPECT_EQ(completed.calls.Value(), 0u);
  EXPECT_EQ(answered.calls.Value(), 1u);
  EXPECT_EQ(given_up.calls.Value(), 1u);
}

// A handler stuck on the first of a flood of the largest broadcasts: what fits in
// the delivery budget is kept, the rest is read past and counted, and a reply
// that finds no room fails its request; once the handler moves all is well.
TEST_F(ClientTest, BroadcastFloodIsBoundedInBytesAndAReplyWithNoRoomFailsItsRequest) {
#if !defined(TSY_TEST_CLOCK)
  GTEST_SKIP() << "reads a counter of test builds";
#else
  Counter entered, release, handled;
  // Atomic because the handler clears it on a client thread while the test body reads it.
  std::atomic<bool> whole{true};
  client_->RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem& item) {
    entered.Add();
    release.WaitFor(1);
    // The length handed to a handler counts the closing NUL, hence one more than the payload, with
    // the NUL at index kMaxPayload.
    if (item.dataLength != ipc::kMaxPayload + 1 || item.data[ipc::kMaxPayload] != '\0') whole = false;
    handled.Add();
  });
  ExpectRoundTrip(1);
  RecordingCallBack no_room;
  // Put in place before the flood, so that its reply can be sent straight after the last
  // broadcast.
  ASSERT_TRUE(SendAsync(7, "hold", &no_room));
  AwaitRequest(7);

  // The budget must divide with next to nothing left over, because the 16 bytes of the reply below
  // have to find no room.
  const size_t fits = ipc::kMaxDeliveryBytes / ipc::kMaxPayload;
  const size_t flood = fits + 8;
  const unsigned long long dropped_before = tsy_ipc_test_dropped_broadcasts();
  const std::string big(ipc::kMaxPayload, 'b');
  for (size_t i = 0; i < flood; ++i) server_->Broadcast(kBroadcastType, big);
  ASSERT_TRUE(server_->Reply(7, "no room for this"));
  ASSERT_TRUE(no_room.calls.WaitFor(1));  // read after the flood: frames come in order
  EXPECT_EQ(no_room.replies(), kGivenUp);
  // Eight are dropped. The broadcast the handler is stuck on counts among those that fit, so its
  // bytes stay charged while the handler runs; given back earlier, they would let one more in.
  EXPECT_EQ(tsy_ipc_test_dropped_broadcasts() - dropped_before, flood - fits);

  release.Add();
  ASSERT_TRUE(handled.WaitFor(fits));
  ExpectRoundTrip(2);
  EXPECT_EQ(handled.Value(), fits);
  EXPECT_TRUE(whole);
#endif
}

TEST_F(ClientTest, StopFromInsideACallbackDoesNotJoinItself) {
  Counter done;
  RecordingCallBack callback;
  callback.on_reply = [&](const std::string&) {
    TessalyStopIPCClient();
    // Reached only if the stop returned on this very callback's thread; a stop that joined that
    // thread would wait for itself.
    done.Add();
  };
  ASSERT_TRUE(SendAsync(7, "re", &callback));
  ASSERT_TRUE(done.WaitFor(1));
  TessalyNotifyComplete(7);  // stopped, yet it still waits for the OnReply to return
  TessalyStartIPCClient();
  ExpectRoundTrip(8);
}

TEST_F(ClientTest, StopDoesNotWaitForACallbackBlockedElsewhere) {
  Counter entered, release;
  RecordingCallBack callback;
  callback.on_reply = [&](const std::string&) {
    entered.Add();
    release.WaitFor(1);
  };
  ASSERT_TRUE(SendAsync(7, "re", &callback));
  ASSERT_TRUE(entered.WaitFor(1));
  TessalyStopIPCClient();  // would hang here if it waited for the callback
  TessalyStartIPCClient();
  // The restarted client works while a callback from before the stop is still blocked.
  ExpectRoundTrip(8);
  // The release must precede the notice, which waits for the running OnReply; the other way round
  // this thread would wait for what it has yet to release.
  release.Add();
  TessalyNotifyComplete(7);
  EXPECT_EQ(callback.calls.Value(), 1u);
}

// A service that accepts and never reads: a send gives up within its limit, so
// does one queued behind it (within its own, shorter one), and the connection is
// made again.
TEST(ClientWrites, GiveUpWithinTheLimitWhenTheServiceStopsReading) {
  const std::string endpoint = FreshEndpoint();
  SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);
  auto peer = std::make_unique<SilentPeer>(endpoint);
  ASSERT_TRUE(peer->listening());
  TessalyIPCMessageClient client(0x700000, true, true);
  std::atomic<int> succeeded{0};
  // Counts as done whether the send succeeded or not, so a waiter learns that the call returned
  // and `succeeded` tells how.
  auto send = [&](int id, std::string text, unsigned limit, Counter* done) {
    Request request(id, std::move(text));
    TagIPCMessageItemRecv recv;
    if (client.SendIPCMessage(request.item, 0x660008, recv, limit)) ++succeeded;
    done->Add();
  };
  Counter big_done, small_done;
  // One MiB is meant to outgrow what is buffered for a peer that reads nothing, so the write stays
  // stuck partway.
  std::thread big(send, 1, std::string(1 << 20, 'x'), kPassingLimitMs, &big_done);
  std::thread small;
  // EXPECT and not ASSERT while the threads run: an early return would destroy a joinable
  // std::thread, which terminates the process.
  EXPECT_TRUE(peer->connections.WaitFor(1));
#if defined(TSY_TEST_CLOCK)
  EXPECT_TRUE(peer->WaitForUnread());  // the big write is under way
  small = std::thread(send, 2, "small", 200, &small_done);
  EXPECT_TRUE(small_done.WaitFor(1));
  // The big write is still stuck, so the small send ended by its own limit and not because its
  // turn came.
  EXPECT_EQ(big_done.Value(), 0u);
  tsy_test_clock_advance(kPassingLimitMs + 1);
#endif
  const bool gave_up = big_done.WaitFor(1);
  if (!gave_up || (small.joinable() && small_done.Value() == 0)) peer.reset();  // frees the writers for the joins
  big.join();
  if (small.joinable()) small.join();
  ASSERT_TRUE(gave_up);
  EXPECT_EQ(succeeded.load(), 0);
  // A frame abandoned partway leaves the stream without a clean boundary for the next one, so the
  // client has to connect again.
  EXPECT_TRUE(peer->connections.WaitFor(2));
}

TEST_F(ClientTest, SendsFailWithoutAService) {
  server_.reset();
  std::string reply;
  EXPECT_FALSE(SendSync(1, "x", &reply));
  RecordingCallBack callback;
  EXPECT_FALSE(SendAsync(2, "x", &callback));
  Request request(3, "x");
  // Without a callback object to report to, the send must still come back with a plain false.
  EXPECT_FALSE(client_->SendIPCMessageAsyn(request.item, 0x660008, nullptr, kLimitMs));
}

}  // namespace
}  // namespace tsy::test
