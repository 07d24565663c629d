#pragma once

// The fixture of the control's tests against the real dunmere: dunmere started
// on a first installation's database, the scripted UI seam, the link's waits
// shortened, and every server a test had started ended afterwards.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "remoteadmin/control/tests/LinkSession.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace ostrane::falkrin::testing {

inline gui::Durations ShortWaits() {
  gui::Durations durations;
  durations.linkStepPause = std::chrono::milliseconds(1);
  durations.linkConnectedPause = std::chrono::milliseconds(1);
  durations.linkQuitPause = std::chrono::milliseconds(1);
  return durations;
}

class ControlWithDunmereTest : public dunmere::testing::DunmereTest {
 protected:
  void SetUp() override {
    DunmereTest::SetUp();
    StartDunmere();
  }
  void TearDown() override { dunmere::testing::EndManagedServers(); }

  // Logs in as the full administrator and locks the first domain.
  std::unique_ptr<LinkSession> FullAdministrator() {
    auto session = std::make_unique<LinkSession>("postmaster", "lorvex");
    EXPECT_TRUE(session->WaitForSheet());
    EXPECT_THAT(session->Command([](AdminLink& l) { return l.SendLockDomain(0); }),
                ::testing::ElementsAre("lock 0: + Domain \"example.test\" locked and ready."));
    return session;
  }

  void Quit(LinkSession& session) {
    session.Link().SendQuit();
    EXPECT_TRUE(session.WaitForEnd());
    EXPECT_EQ(session.DoneCount(), 1);
  }

  gui::ScriptedUi ui_;
  gui::ScopedDurations durations_{ShortWaits()};
};

}  // namespace ostrane::falkrin::testing
