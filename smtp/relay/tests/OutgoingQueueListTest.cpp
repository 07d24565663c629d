// The scheduler's lists and settings, without any delivery.
#include "smtp/relay/OutgoingQueue.h"

#include "smtp/relay/ConnectErrorLines.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ostrane {
namespace {

using ::testing::ElementsAre;

TEST(OutgoingQueueListTest, RebuildsBothListsFromTheQueueDirectory) {
  testing::ScopedTempDir dir;
  // Queue names are read as hexadecimal numbers, while INDEX.DAT matches neither kind and is left
  // out of both lists.
  for (const char* name : {"0000001A.QUE", "0000001B.EUQ", "00000003.QUE", "00000005.QUE", "00000005.EUQ", "INDEX.DAT",
                           "00000009.PMT"}) {
    std::ofstream(dir.path() / name) << "x\r\n";
  }
  EventLoop loop;
  RelaySettings settings;
  settings.queueDir = dir.path().string() + "/";  // a trailing separator is dropped
  COutgoingQueue queue(settings, loop);
  queue.RebuildQueues();

  // 0000001A gives 26 and 0000001B gives 27. Number 5 appears only in the delayed list, because
  // its fresh file is removed.
  EXPECT_THAT(queue.FreshList(), ElementsAre(3u, 26u));
  EXPECT_THAT(queue.DelayedList(), ElementsAre(5u, 27u));
  // A fresh file whose delayed file was already written is what an
  // interrupted hand-over left: the delayed file holds what is left to do.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "00000005.QUE"));
  // The leftover fresh file is removed, but its delayed file is kept.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "00000005.EUQ"));
  // So is a delayed file whose build was cut short.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "00000009.PMT"));

  // AppendFresh changes only the list in memory and writes nothing to the directory.
  queue.AppendFresh(40);
  EXPECT_THAT(queue.FreshList(), ElementsAre(3u, 26u, 40u));
  queue.RebuildQueues(QueueFileKind::kFresh);
  // Rebuilding from the directory drops 40, because no file with that number exists.
  EXPECT_THAT(queue.FreshList(), ElementsAre(3u, 26u));
}

TEST(OutgoingQueueListTest, AnEmptyDirectoryStartsNoRun) {
  testing::ScopedTempDir dir;
  EventLoop loop;
  RelaySettings settings;
  settings.queueDir = dir.path().string();
  COutgoingQueue queue(settings, loop);
  queue.RebuildQueues();
  // With both lists empty, neither call starts a run.
  queue.DeliverOutgoing();
  queue.DeliverOutgoingDelay();
  EXPECT_FALSE(queue.DeliveringFresh());
  EXPECT_FALSE(queue.DeliveringDelayed());
}

TEST(OutgoingQueueListTest, RetryIntervalIsAtLeastOneMinute) {
  RelaySettings settings;
  // Both negative and zero minutes are clamped to the one-minute floor.
  for (long minutes : {-5L, 0L, 1L}) {
    settings.retryMinutes = minutes;
    EXPECT_EQ(settings.RetryInterval(), std::chrono::minutes(1)) << minutes;
  }
  settings.retryMinutes = 15;
  EXPECT_EQ(settings.RetryInterval(), std::chrono::minutes(15));
}

TEST(OutgoingQueueListTest, ReceivingAddressOfTheFirstQueueLine) {
  EXPECT_EQ(CMailCarrier::ReceivingAddress("16777343\r\n"), "127.0.0.1");
  EXPECT_EQ(CMailCarrier::ReceivingAddress("3232235777"), "1.1.168.192");
  // A name, empty text, a value above 32 bits, a value with letters and a signed value all yield
  // an empty address.
  for (const char* line : {"NoDomain\r\n", "", "4294967296", "12ab", "-1"}) {
    EXPECT_EQ(CMailCarrier::ReceivingAddress(line), "") << line;
  }
}

TEST(ConnectErrorLinesTest, TheTwoTablesWordTheSameErrorsDifferently) {
  // For one error code, the notification table and the call table can differ in both the reply
  // code and the wording.
  EXPECT_EQ(ConnectNotificationErrorLine(10061), "901 The attempt to connect was forcefully rejected.\r\n");
  EXPECT_EQ(ConnectCallErrorLine(10061), "901 The attempt to connect was rejected.\r\n");
  EXPECT_EQ(ConnectNotificationErrorLine(10049), "911 The specified address is not available from the local machine.\r\n");
  EXPECT_EQ(ConnectCallErrorLine(10049), "901 The specified address is not available from the local machine.\r\n");
  EXPECT_EQ(ConnectNotificationErrorLine(10093), "911 Unknown error when trying to connect to host.\r\n");
  EXPECT_EQ(ConnectCallErrorLine(10093), "901 Server Socket not Initalized\r\n");
  // A code the call table does not list falls back to a generic 911 line.
  EXPECT_EQ(ConnectCallErrorLine(1), "911 Unknown Error on Connection\r\n");
}

}  // namespace
}  // namespace ostrane
