/*
 * Tests that a QtWindowEndpoint registers a window under its title for other processes. Messages a
 * child process posts to that title arrive as messageReceived signals, in posting order, with all
 * three values intact. The registration is gone once the object is destroyed.
 */
#include "platform/gui/QtWindowEndpoint.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::gui {
namespace {

using ipc::testsupport::ChildProcess;

TEST(QtWindowEndpoint, MessagesPostedByAnotherProcessArriveInOrder) {
  testing::IsolatedRunEnvironment run;
  QtWindowEndpoint window("Vyn Server");
  QSignalSpy received(&window, &QtWindowEndpoint::messageReceived);

  // The arguments after the title are triples of message, wParam and lParam, one triple for each
  // message.
  ChildProcess poster({"post", "Vyn Server", "1025", "7", "16777343", "1026", "7", "0", "1027", "9", "-1"});
  ASSERT_EQ(poster.WaitExit(std::chrono::seconds(10)), 0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() >= 3; }, 10000));
  ASSERT_EQ(received.count(), 3);
  const unsigned messages[] = {1025, 1026, 1027};
  const WPARAM wParams[] = {7, 7, 9};
  // The -1 checks that a negative lParam arrives unchanged.
  const LPARAM lParams[] = {16777343, 0, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(received[i][0].value<unsigned>(), messages[i]);
    EXPECT_EQ(received[i][1].value<WPARAM>(), wParams[i]);
    EXPECT_EQ(received[i][2].value<LPARAM>(), lParams[i]);
  }
}

TEST(QtWindowEndpoint, UnregistersWithTheObject) {
  testing::IsolatedRunEnvironment run;
  {
    QtWindowEndpoint window("Vyn Server");
    EXPECT_TRUE(FindWindow("Vyn Server").has_value());
  }
  EXPECT_FALSE(FindWindow("Vyn Server").has_value());
}

}  // namespace
}  // namespace ostrane::gui
