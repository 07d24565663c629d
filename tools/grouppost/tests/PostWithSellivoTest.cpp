// A group post read back through the real sellivo with Python's poplib: the
// body's "." line and its CR LF line ends come back as they were typed.

#include "platform/gui/ScriptedUi.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "tools/grouppost/tests/PostWizardFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrane::tools::testsupport {
namespace {

// The scripted UI stands in for the message boxes, so the post runs with no one at the screen.
class PostWithSellivoTest : public testing::SellivoTest {
 protected:
  gui::ScriptedUi ui;
};

// The body is typed with LF line ends and a lone "." line. The stored form doubles the dots, and
// POP3 retrieval removes them again, so the fetched tail matches the typed text with CR LF.
TEST_F(PostWithSellivoTest, APostedMessageIsRetrievedWithItsDotLineIntact) {
  AddGroup(db_, "staff");
  AddMember(db_, "root", "staff", testing::kDomain);
  // LockWait::Once does not wait for a held mailbox; nothing else holds it here.
  CPostSheet sheet("DSN=Ostrane", LockWait::Once());
  sheet.show();
  PostThroughWizard(sheet, "staff", "Minutes", "first\n.\n..two\nlast");
  ASSERT_TRUE(WaitClosed(sheet));

  // The POP3 server starts only after the wizard has closed, so the mailbox holds the finished
  // copy.
  auto server = Start();
  ASSERT_TRUE(server->Running());
  const auto out = env_.root() / "fetched";
  std::filesystem::create_directories(out);
  // The script gets the address, the login as user/domain, the password and the output directory;
  // its standard output goes to count.txt.
  const std::string command = "/usr/bin/python3 " +
                              (ostrane::testing::SourceDir() / "pop3/tests/poplib_fetch.py").string() +
                              " 127.0.0.1 root/" + testing::kDomain + " " + testing::kPassword + " " + out.string() +
                              " > " + (out / "count.txt").string();
  // A nonzero status means the fetch script failed; the command is printed with the failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // 1.eml is the first message fetched, the only one this mailbox holds.
  const std::string text = testing::FileBytes(out / "1.eml");
  const std::string tail = "Subject: Minutes\r\n\r\nfirst\r\n.\r\n..two\r\nlast\r\n";
  // This guard keeps substr from throwing when the fetched text is shorter than the expected tail.
  ASSERT_GE(text.size(), tail.size()) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_NE(text.find("To: root\r\nFrom: MAIL-DAEMON\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace ostrane::tools::testsupport
