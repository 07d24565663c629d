#include "serverhost/ReplyQueue.h"

#include "serverhost/tests/support/SocketPair.h"

namespace ostrane {
namespace {

using Result = ReplyQueue::SendResult;

class ReplyQueueTest : public SocketPairTest {
 protected:
  ReplyQueue queue_;
};

TEST_F(ReplyQueueTest, TextsLeaveInOrderAndAPieceJoinsTheLastText) {
  queue_.Push("+OK one\r\n");
  queue_.Push("+OK two\r\n");
  queue_.AppendToTail("body\r\n.\r\n");
  EXPECT_EQ(queue_.PendingBytes(), 27u);
  EXPECT_EQ(queue_.SendTo(local_), Result::kDrained);
  EXPECT_TRUE(queue_.Empty());
  EXPECT_EQ(queue_.PendingBytes(), 0u);
  EXPECT_EQ(PeerReadAvailable(), "+OK one\r\n+OK two\r\nbody\r\n.\r\n");

  // A piece with nothing queued starts a text of its own.
  queue_.AppendToTail("next");
  EXPECT_EQ(queue_.SendTo(local_), Result::kDrained);
  EXPECT_EQ(PeerReadAvailable(), "next");
}

// More than the socket buffer holds: the send stops part-way and each later
// SendTo (as at a write notification) goes on where it stopped, nothing lost
// or sent twice.
TEST_F(ReplyQueueTest, AFullSocketResumesWhereItStopped) {
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    std::string text(1 << 20, static_cast<char>('a' + i));
    text += std::to_string(i);
    expected += text;
    queue_.Push(std::move(text));
  }
  std::string received;
  int blocked = 0;
  for (Result r; (r = queue_.SendTo(local_)) != Result::kDrained;) {
    ASSERT_EQ(r, Result::kBlocked);
    ++blocked;
    // What was sent so far is all in the socket now: the peer reads it.
    received += PeerReadAvailable();
    ASSERT_EQ(queue_.PendingBytes(), expected.size() - received.size());
  }
  received += PeerReadAvailable();
  EXPECT_GT(blocked, 0);
  EXPECT_EQ(queue_.PendingBytes(), 0u);
  EXPECT_TRUE(received == expected);
}

TEST_F(ReplyQueueTest, OnlyAnUnsentHeadIsReplaced) {
  EXPECT_FALSE(queue_.ReplaceHead("nothing queued"));
  queue_.Push("220 ready\r\n");
  queue_.Push("554 error\r\n");
  EXPECT_TRUE(queue_.ReplaceHead("554 banned\r\n"));
  EXPECT_EQ(queue_.PendingBytes(), 23u);
  EXPECT_EQ(queue_.SendTo(local_), Result::kDrained);
  EXPECT_EQ(PeerReadAvailable(), "554 banned\r\n554 error\r\n");

  queue_.Push(std::string(1 << 22, 'x'));
  ASSERT_EQ(queue_.SendTo(local_), Result::kBlocked);
  EXPECT_FALSE(queue_.ReplaceHead("too late"));
}

TEST_F(ReplyQueueTest, APeerThatLeftFailsTheSend) {
  ClosePeer();
  queue_.Push("+OK\r\n");
  EXPECT_EQ(queue_.SendTo(local_), Result::kFailed);
  EXPECT_NE(queue_.LastError(), 0);
  EXPECT_NE(queue_.LastError(), WSAEWOULDBLOCK);
  EXPECT_FALSE(queue_.Empty());
}

}  // namespace
}  // namespace ostrane
