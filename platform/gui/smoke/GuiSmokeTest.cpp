// Starts every GUI program of the suite under a real X server, waits (bounded)
// for its main window by title, grabs the window into <screenshots>/<program>.png
// and ends the program. It fails when a program ends early, Qt reports a missing
// platform plugin or library, no window appears in time, or the picture is blank.
//
//   gui_smoke_test <program list> <screenshot directory>
//
// The program list has one "<program>\t<main window title>" line per program.
// This process itself always talks to the X server through Qt's xcb platform;
// the programs get the caller's QT_QPA_PLATFORM, so a platform that does not
// exist makes them, and the test, fail.

#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWindowWait = 30s;
constexpr auto kPoll = 100ms;

fs::path g_programList;
fs::path g_screenshots;

struct GuiProgram {
  std::string name;
  std::string title;
};

std::vector<GuiProgram> ReadPrograms() {
  std::vector<GuiProgram> programs;
  std::ifstream in(g_programList);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) programs.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return programs;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What Qt or the dynamic loader writes when a program cannot run here.
std::optional<std::string> StartupFailure(const std::string& stderrText) {
  for (const char* sign : {"Could not load the Qt platform plugin", "could not find or load the Qt platform plugin",
                           "no Qt platform plugin could be initialized", "error while loading shared libraries",
                           "cannot open shared object file", "Cannot load library"}) {
    if (stderrText.find(sign) != std::string::npos) return sign;
  }
  return std::nullopt;
}

// Distinct colours of the picture, counted up to `limit`.
int DistinctColours(const QImage& image, int limit) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      colours.insert(image.pixel(x, y));
      if (colours.size() >= limit) return limit;
    }
  }
  return static_cast<int>(colours.size());
}

TEST(GuiSmoke, EveryProgramShowsItsMainWindow) {
  const auto programs = ReadPrograms();
  ASSERT_FALSE(programs.empty()) << "no GUI program is registered in " << g_programList;
  ostrane::testing::IsolatedRunEnvironment run;
  ostrane::testing::TestDatabase database;
  database.SeedFirstInstallation();
  // A GUI program must not start the servers as a side effect of the smoke test.
  database.RunScript("UPDATE [System] SET [AutoSMTP] = 0, [AutoPOP3] = 0, [AutoAdmin] = 0;\n");
  fs::create_directories(g_screenshots);

  for (const GuiProgram& gui : programs) {
    SCOPED_TRACE(gui.name);
    const fs::path stderrFile = run.root() / (gui.name + ".stderr");
    ostrane::testing::UserProgramOptions options;
    options.stderrFile = stderrFile;
    ostrane::testing::UserProgram program(ostrane::testing::BinDir() / gui.name, options);

    std::optional<unsigned long> window;
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    while (!window && std::chrono::steady_clock::now() < deadline) {
      if (auto failure = StartupFailure(ReadFile(stderrFile))) {
        FAIL() << gui.name << " cannot run: " << *failure << "\n" << ReadFile(stderrFile);
      }
      if (auto status = program.Ended()) {
        FAIL() << gui.name << " ended before its window appeared (status " << *status << ")\n"
               << ReadFile(stderrFile);
      }
      const auto found = ostrane::testing::xuser::WindowsTitled(gui.title);
      if (!found.empty()) window = found.front();
      if (!window) std::this_thread::sleep_for(kPoll);
    }
    ASSERT_TRUE(window) << "no window \"" << gui.title << "\" within " << kWindowWait.count() << " s\n"
                        << ReadFile(stderrFile);

    // Let the first paint finish before the grab.
    std::this_thread::sleep_for(500ms);
    QGuiApplication::processEvents();
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(*window);
    const QImage image = picture.toImage();
    ASSERT_FALSE(image.isNull()) << "the window of " << gui.name << " could not be grabbed";
    const fs::path png = g_screenshots / (gui.name + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(png.string()), "PNG")) << png;
    EXPECT_GE(image.width(), 50);
    EXPECT_GE(image.height(), 30);
    EXPECT_GE(DistinctColours(image, 4), 4) << "the picture of " << gui.name << " is blank: " << png;
    EXPECT_FALSE(program.Ended()) << gui.name << " ended while its window was grabbed";
    program.End();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM-LIST SCREENSHOT-DIR\n", argv[0]);
    return 64;
  }
  g_programList = argv[1];
  g_screenshots = argv[2];
  // This process grabs from the X server whatever platform the programs are given.
  char platformOption[] = "-platform";
  char platform[] = "xcb";
  char* qtArgv[] = {argv[0], platformOption, platform, nullptr};
  int qtArgc = 3;
  QGuiApplication app(qtArgc, qtArgv);
  return RUN_ALL_TESTS();
}
