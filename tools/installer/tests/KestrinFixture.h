#pragma once

// The installation wizard on a private database without rows: the pages are
// filled as a user types, Finish runs the installation to its end.

#include "platform/gui/ScriptedUi.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/installer/InstallProgressDialog.h"
#include "tools/installer/InstallValues.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace ostrane::tools::testsupport {

class KestrinTest : public ::testing::Test {
 protected:
  // Values a user types, with directories below the test's own one.
  InstallValues Typed() const;

  // What the installation showed.
  struct Outcome {
    QStringList statuses;
    int bar = -1;
    bool wizardClosed = false;
  };
  // Types `values` into the eight steps, presses Finish and waits for the
  // installation to end, answering `boxes` message boxes on the way.
  Outcome Install(const InstallValues& values,
                  const std::string& checkConnect = InstallProgressDialog::kCheckConnect, int boxes = 0);

  testing::TestDatabase db;
  testing::ScopedTempDir dirs;
  gui::ScriptedUi ui;
  gui::ScopedDurations durations{ShortDurations()};
};

}  // namespace ostrane::tools::testsupport
