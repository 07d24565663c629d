/*
 * Checks that GetComponentVersion reads a program's version record from a given directory as
 * comma-separated numbers. A file that is absent, or that has no record, yields an empty string
 * and one exclamation box per failure. ScriptedUi records every box and answers each one from a
 * queue filled beforehand.
 */
#include "platform/gui/ComponentVersion.h"
#include "platform/gui/ScriptedUi.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace ostrane::gui {
namespace {

TEST(ComponentVersionTest, ReadsTheRecordWithItsCommasOrSaysWhyNot) {
  ostrane::testing::ScopedTempDir dir;
  std::filesystem::copy_file(ostrane::testing::BinDir() / "corvane", dir.path() / "corvane");
  std::filesystem::copy_file("/bin/true", dir.path() / "true");   // no version record
  ScriptedUi ui;

  EXPECT_EQ(GetComponentVersion(dir.path(), "corvane"), "1,0,0,0");
  EXPECT_TRUE(ui.Calls().empty());

  // One answer is queued for each box the two failing lookups below will show.
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(GetComponentVersion(dir.path(), "sellivo"), "");
  EXPECT_EQ(GetComponentVersion(dir.path(), "true"), "");
  const QString why =
      "Couldn't get the File Version Information. Please contact technical support as defined in the help file.";
  EXPECT_EQ(ui.MessageTexts(), (QStringList{why, why}));
  EXPECT_EQ(ui.Calls()[0].flags, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace
}  // namespace ostrane::gui
