#pragma once

// The fixture of the monitor's tests: a private run, profile and data
// directory, the scripted UI seam, short durations, the application named
// "Pryvel" (its profile is pryvel.ini) and the splash off (it would swallow
// the clicks the tests make). Frames are made shown, with no lock state unless
// a test injects one.

#include "monitor/MainFrame.h"
#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ostrane::monitor::testsupport {

class PryvelTest : public ::testing::Test {
 protected:
  PryvelTest();
  ~PryvelTest() override;

  CMainFrame& MakeFrame(LockStateSource lockState = [] { return std::nullopt; });
  CMainFrame& Frame() { return *frame_; }
  // Closes the frame the way the user does (its state saved) and destroys it.
  void CloseFrame();
  // Runs the idle update the toolbar and menus follow, now.
  void UpdateCommandStates();
  // Opens `path` as a drop or the recent list do and waits until its load
  // ended; whether the whole file loaded.
  bool OpenAndWait(const std::filesystem::path& path);
  // Waits until the document's load (started by a command) ended.
  void WaitForLoad();

  std::filesystem::path File(const std::string& name) const { return run.root() / name; }
  static void WriteFile(const std::filesystem::path& path, const std::string& content);
  static std::string ReadFile(const std::filesystem::path& path);
  static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

  testing::IsolatedRunEnvironment run;
  gui::ScriptedUi ui;
  gui::ScopedDurations durations;

 private:
  std::unique_ptr<CMainFrame> frame_;
};

// Two rows in the log file's layout.
inline constexpr char kTwoRows[] = "Sun 13 Dec 2026\t 12\tfirst\r\nSun 13 Dec 2026\t 13\tsecond\r\n";

// A log file of several megabytes: it loads in several batches.
std::string LargeLog();

}  // namespace ostrane::monitor::testsupport
