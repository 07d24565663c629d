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

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// Runs a command and returns its standard output, or nothing when it failed.
std::optional<std::string> Capture(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::string RegexQuote(const std::string& text) {
  std::string out = "^";
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + "$";
}

// The X window id of a visible top-level window with exactly this title.
std::optional<unsigned long> FindWindowByTitle(const std::string& title) {
  auto out = Capture({"xdotool", "search", "--onlyvisible", "--name", RegexQuote(title)});
  if (!out || out->empty()) return std::nullopt;
  return std::stoul(*out);
}

// A program under test, ended (SIGTERM, then SIGKILL) by the destructor.
class Program {
 public:
  Program(const fs::path& executable, const fs::path& stderrFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string path = executable.string();
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() { End(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  // The exit status once the program has ended by itself.
  std::optional<int> Ended() {
    if (ended_) return status_;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
      return status;
    }
    return std::nullopt;
  }
  void End() {
    if (pid_ <= 0 || Ended()) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && !Ended(); ++i) std::this_thread::sleep_for(kPoll);
    if (!Ended()) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      ended_ = true;
    }
  }

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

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
    Program program(ostrane::testing::BinDir() / gui.name, stderrFile);
    ASSERT_TRUE(program.Started()) << "cannot start " << (ostrane::testing::BinDir() / gui.name);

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
      window = FindWindowByTitle(gui.title);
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
