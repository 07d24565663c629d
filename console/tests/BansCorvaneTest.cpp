// Rules saved through the bans and blocks sheets, obeyed by a real corvane in the
// test's own network namespace.

#include "console/BannSheet.h"
#include "console/BlockUserSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

class BansCorvaneTest : public ConsoleTest {
 protected:
  // SMTP's standard port; StartServer waits for something to listen on it.
  static constexpr unsigned kPort = 25;

  BansCorvaneTest() {
    // Written before the sheet is made, into the same database the server reads when it starts.
    db.RunScript("UPDATE [System] SET DisableReverseLookup = 1;");
    MakeSheet();
    domainId = std::stol(QueryText("SELECT ID FROM Domain"));
  }

  void StartServer() {
    server = std::make_unique<testing::ServerProcess>(testing::BinDir() / "corvane", std::vector<std::string>{},
                                                      run.root() / "corvane-stderr.txt");
    // Waiting stops either when the port is listening or when the process has exited, so a server
    // that fails to start does not hold the test until the wait runs out; its stderr is printed on
    // failure.
    ASSERT_TRUE(testing::WaitUntil([&] { return testing::IsListening(kPort) || !server->Running(); }))
        << server->Stderr();
    ASSERT_TRUE(server->Running()) << server->Stderr();
  }

  // Returns placeholder text instead of failing, so a lost send or reply shows up in the EXPECT
  // that compares the result.
  static std::string Ask(testing::LineClient& client, const std::string& command) {
    if (!client.Send(command)) return "<send failed>";
    return client.ReadLine().value_or("<none>");
  }

  long domainId = 0;
  std::unique_ptr<testing::ServerProcess> server;
};

TEST_F(BansCorvaneTest, BlockAllRuleSavedThroughTheSheetRefusesTheCaller) {
  CBannSheet sheet(domainId);
  sheet.Load();
  sheet.Page().PatternEdit().setText("*.*.*.*");
  sheet.Page().BlockButton().click();
  sheet.ClickOK();
  ASSERT_EQ(sheet.result(), QDialog::Accepted);

  StartServer();
  testing::LineClient client("127.0.0.1", kPort);
  ASSERT_TRUE(client.Connected());
  // With the block-all rule the first line is the ban reply rather than a greeting, and the server
  // then closes the connection.
  EXPECT_EQ(client.ReadLine().value_or("<none>"), "554 Sorry, your IP is BANNED from this server.\r\n");
  EXPECT_TRUE(client.WaitForClose());
}

TEST_F(BansCorvaneTest, SenderTypedInCapitalsIsRefusedInAnyCase) {
  CBlockUserSheet sheet(domainId);
  sheet.Load();
  sheet.Page().AddressEdit().setText("Spammer@Example.COM");
  sheet.Page().AddButton().click();
  sheet.ClickOK();
  ASSERT_EQ(sheet.result(), QDialog::Accepted);

  StartServer();
  testing::LineClient client("127.0.0.1", kPort);
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.ReadLine().value_or("<none>").substr(0, 4), "220 ");
  EXPECT_EQ(Ask(client, "HELO client.test\r\n").substr(0, 4), "250 ");
  // Every capitalisation of the blocked address gets the same refusal at MAIL FROM.
  for (const char* sender : {"spammer@example.com", "SPAMMER@EXAMPLE.COM", "sPaMmEr@eXaMpLe.CoM"}) {
    EXPECT_EQ(Ask(client, std::string("MAIL FROM:<") + sender + ">\r\n"),
              "554 User is blocked from sending email through this server.\r\n")
        << sender;
  }
  // The refusals do not end the session: a different sender on the same connection is accepted.
  EXPECT_EQ(Ask(client, "MAIL FROM:<someone@example.com>\r\n"), "250 OK\r\n");
}

}  // namespace
}  // namespace ostrane::console
