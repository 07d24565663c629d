/*
 * Holds the fixture's out-of-line parts and the two file helpers. The constructor shortens the GUI
 * durations, names the application and turns the splash off. The destructor undoes this after
 * destroying the frame. The fixture owns one frame at a time in frame_: MakeFrame replaces it,
 * CloseFrame closes and drops it. UpdateCommandStates, OpenAndWait and WaitForLoad dereference
 * that frame, so they need MakeFrame first. They spin the Qt event loop until the frame's timers
 * or the load's callback have run.
 */
#include "monitor/tests/PryvelTestFixture.h"

#include "monitor/MonitorCommands.h"
#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/gui/SplashWnd.h"

#include <QCoreApplication>
#include <QTest>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace ostrane::monitor::testsupport {
namespace {

// A 10 ms idle update makes UpdateCommandStates wait only 30 ms. A 20 ms status refresh lets
// polled panes settle well inside a test's timeout.
gui::Durations ShortDurations() {
  gui::Durations d;
  d.splash = std::chrono::milliseconds(100);
  d.statusRefresh = std::chrono::milliseconds(20);
  d.idleUpdate = std::chrono::milliseconds(10);
  return d;
}

}  // namespace

// The application name is set before any frame exists, so the profile a frame reads and writes is
// named after it.
PryvelTest::PryvelTest() : durations(ShortDurations()) {
  QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  gui::SetSplashAllowed(false);
}

PryvelTest::~PryvelTest() {
  // The frame goes first. Only after it is gone are this run's debug channel objects unlinked and
  // the splash allowed again.
  frame_.reset();
  debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir()));
  gui::SetSplashAllowed(true);
}

CMainFrame& PryvelTest::MakeFrame(LockStateSource lockState) {
  // Any frame made earlier is destroyed here without close() being called on it.
  frame_ = std::make_unique<CMainFrame>(std::move(lockState));
  frame_->show();
  // Waiting for the window to be exposed, then running one idle update, starts each test with the
  // toolbar and menus already updated.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  UpdateCommandStates();
  return *frame_;
}

void PryvelTest::CloseFrame() {
  if (frame_) frame_->close();
  frame_.reset();
}

void PryvelTest::UpdateCommandStates() {
  frame_->RequestIdleUpdate();
  // This waits for twice the idle-update interval plus 10 ms, which is 30 ms with ShortDurations.
  // It is a fixed wait, not a wait on a condition.
  QTest::qWait(2 * static_cast<int>(gui::CurrentDurations().idleUpdate.count()) + 10);
}

bool PryvelTest::OpenAndWait(const std::filesystem::path& path) {
  // The result lives on the heap and is shared with the callback, so the callback can still write
  // to it whenever it runs. It stays empty until the load reports its end.
  auto loaded = std::make_shared<std::optional<bool>>();
  frame_->OpenDocumentFile(Q(path), [loaded](bool whole) { *loaded = whole; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return loaded->has_value(); }, 20000)) << "no end of loading " << path;
  // On a timeout the optional is still empty, so the call reports false, the same as a partial
  // load.
  return loaded->value_or(false);
}

void PryvelTest::WaitForLoad() {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame_->Document().Loading(); }, 20000));
}

std::string LargeLog() {
  std::string log;
  // Row 0 is 24 + 1 + 80 + 2 = 107 bytes and row 49999 is 111, so the log comes to roughly 5.5 MB.
  for (int i = 0; i < 50000; ++i) log += "Sun 13 Dec 2026\t 12\trow " + std::to_string(i) + std::string(80, '.') + "\r\n";
  return log;
}

void PryvelTest::WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string PryvelTest::ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the "\r\n" line ends as they are, so tests compare bytes exactly.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ostrane::monitor::testsupport
