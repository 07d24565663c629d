/*
 * Checks the line a server-side message box produces: caption and text joined by ": ", with each
 * carriage return and line feed turned into one blank. The line is written once to a child's
 * stderr and once to the debug channel, where it is attributed to the child's pid.
 */
#include "platform/diag/ServerMessageBox.h"

#include <gtest/gtest.h>

#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using testing::ChildProcess;

TEST(ServerMessageBoxTest, LineBreaksBecomeBlanks) {
  struct Case {
    const char* caption;
    const char* text;
    const char* line;
  };
  // \r\n becomes two blanks and a trailing \n a trailing blank; line breaks in the caption are
  // replaced too.
  const Case cases[] = {
      {"Corvane", "Unable to listen on port 25", "Corvane: Unable to listen on port 25"},
      {"Corvane", "first\nsecond", "Corvane: first second"},
      {"Sellivo", "first\r\nsecond\n", "Sellivo: first  second "},
      {"Two\nlines", "", "Two lines: "},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerMessageBoxLine(c.caption, c.text), c.line) << c.text;
}

TEST(ServerMessageBoxTest, WritesOneLineToStderrAndOneToTheDebugChannel) {
  testing::IsolatedRunEnvironment env;
  testing::LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));

  ChildProcess server(testing::Helper(), {"message-box", "Corvane", "Database\nnot found"});
  EXPECT_EQ(server.ReadAllStderr(), "Corvane: Database not found\n");
  EXPECT_EQ(server.Wait(), 0);

  OutputDebugString("after the message box");
  auto got = lines.WaitFor(2);
  // Exactly two lines here means the box line arrived once and nothing else came between.
  ASSERT_EQ(got.size(), 2u);   // the message box line once, then ours
  EXPECT_EQ(got[0].text, "Corvane: Database not found");
  EXPECT_EQ(got[0].pid, server.Pid());
  EXPECT_EQ(got[1].text, "after the message box");
}

}  // namespace
}  // namespace ostrane
