// A RESTART that dunmere refuses after waiting its ten seconds for a server
// that does not stop: the link shows the refusal box and is idle again.

#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "remoteadmin/control/tests/ControlWithDunmere.h"
#include "testing/TestEnvironment.h"

namespace ostrane::falkrin::testing {
namespace {

using ::testing::IsEmpty;

TEST_F(ControlWithDunmereTest, ARefusedRestartShowsTheRefusalBox) {
  ASSERT_TRUE(StartService("CORVANE", ostrane::testing::TestBinDir() / "dunmere_stubborn_server"));
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return FindWindow("Corvane Server").has_value(); }));
  auto session = FullAdministrator();
  ui_.AnswerMessageBox(gui::IDOK);
  EXPECT_THAT(session->Command([](AdminLink& l) { return l.SendRestart("CORVANE"); }), IsEmpty());
  ASSERT_EQ(ui_.Calls().size(), 1u);
  EXPECT_EQ(ui_.Calls()[0].caption, "Falkrin - Service Start");
  EXPECT_EQ(ui_.Calls()[0].text,
            "Sorry, could not start the service at this time. Server returned: - Could not restart Mail "
            "Service.(Corvane)");
  EXPECT_EQ(session->Link().State(), LINK_IDLE);
  Quit(*session);
}

}  // namespace
}  // namespace ostrane::falkrin::testing
