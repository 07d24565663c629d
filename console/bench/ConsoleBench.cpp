// The console on a large installation (20 domains, 20,000 accounts, 1,000,000
// Event Log rows), timed: how long the main window takes to open against an
// empty database, and the longest pause of the GUI thread while an Event Log
// search or purge runs over that table. Figures only, nothing is asserted:
// timings depend on the machine's load, so they are read here, not tested.

#include "console/EventLogPage.h"
#include "console/EventLogRows.h"
#include "console/MailSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "console/tests/LargeInstallation.h"
#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <vector>

namespace ostrane::console {
namespace {

constexpr int kStarts = 9;

struct Spread {
  long median = 0;
  long least = 0;
  long most = 0;
};

Spread SpreadOf(std::vector<long> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::ostream& operator<<(std::ostream& out, const Spread& s) {
  return out << s.median << " ms (" << s.least << "-" << s.most << ")";
}

// The longest time between two firings of a 10 ms timer on the GUI thread
// while `busy` holds, in milliseconds.
long LongestGap(const std::function<bool()>& busy) {
  QElapsedTimer since;
  since.start();
  long longest = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, static_cast<long>(since.restart())); });
  ticks.start(10);
  if (!QTest::qWaitFor([&] { return !busy(); }, 600000)) return -1;  // still busy after ten minutes
  return std::max(longest, static_cast<long>(since.elapsed()));
}

class ConsoleBench : public testsupport::ConsoleTest {
 protected:
  // Builds and initialises the main window and handles what it posted.
  long TimedStart() {
    QElapsedTimer took;
    took.start();
    MakeSheet();
    QApplication::processEvents();
    const long ms = static_cast<long>(took.elapsed());
    DestroySheet();
    return ms;
  }
  Spread Starts() {
    std::vector<long> times;
    for (int i = 0; i < kStarts; ++i) times.push_back(TimedStart());
    return SpreadOf(times);
  }
};

TEST_F(ConsoleBench, StartUpAndEventLog) {
  TimedStart();  // what the first window of a process loads once
  const Spread empty = Starts();
  testsupport::WriteLargeInstallation(db);
  const Spread large = Starts();
  std::cout << "main window, median of " << kStarts << " starts (min-max):\n"
            << "  empty database      " << empty << "\n"
            << "  large installation  " << large << "\n"
            << "  difference          " << large.median - empty.median << " ms\n";

  MakeSheet();
  Sheet().show();
  Sheet().SetActivePage(4);
  EventLog& page = Sheet().EventLogPage();
  page.SearchAction().setChecked(true);
  page.ActionText().setText("CONN");
  page.OnSearch();
  const long searchGap = LongestGap([&] { return page.Busy(); });
  std::cout << "search of " << page.Rows().rowCount() << " rows: longest pause of the GUI thread " << searchGap
            << " ms, resident " << testsupport::VmRssKiB() / 1024 << " MiB\n";

  page.DaysText().setText("15");
  ui.AnswerMessageBox(gui::IDYES);
  page.OnPurge();
  std::cout << "purge of half the log: longest pause of the GUI thread " << LongestGap([&] { return page.Busy(); })
            << " ms\n";
}

}  // namespace
}  // namespace ostrane::console
