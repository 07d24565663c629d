// The console on a large installation (20,000 accounts, 1,000,000 Event Log
// rows): the main window opens about as quickly as on an empty database and
// holds what is on screen, not the tables behind it.

#include "console/EventLogPage.h"
#include "console/MailSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "console/tests/LargeInstallation.h"

#include <QApplication>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

namespace ostrane::console {
namespace {

using namespace std::chrono_literals;

// Resident memory of this process, in KiB.
long VmRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

class LargeInstallationTest : public testsupport::ConsoleTest {
 protected:
  // The time to build and initialise the main window and handle what it posted.
  std::chrono::milliseconds TimedStart() {
    const auto start = std::chrono::steady_clock::now();
    MakeSheet();
    QApplication::processEvents();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(LargeInstallationTest, MainWindowOpensAsOnAnEmptyDatabaseAndStaysSmall) {
  TimedStart();  // what the first window of a process loads once
  DestroySheet();
  const auto empty = TimedStart();
  DestroySheet();
  testsupport::WriteLargeInstallation(db);
  const auto large = TimedStart();
  const long rss = VmRssKiB();
  std::cout << "start-up: empty database " << empty.count() << " ms, large installation " << large.count()
            << " ms, resident " << rss / 1024 << " MB\n";
  EXPECT_LT(large, empty + 500ms);
  EXPECT_LT(rss, 100 * 1024);
}

}  // namespace
}  // namespace ostrane::console
