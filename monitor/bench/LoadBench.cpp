// Loads a log file of many rows into the monitor's frame, as File Open does,
// and reports the longest time the GUI thread was busy at once (the longest
// gap between two ticks of a 1 ms timer on it), the time until every row was
// in the list, and the process's peak memory (VmHWM).
//
//   build/bench/pryvel_load_bench [ROWS]      (default 1,000,000 rows, ~99 MB)
//
// The file and a private profile live in a temporary directory under TMPDIR,
// removed at the end. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "monitor/MainFrame.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name, 0) == 0) return line.substr(line.find_first_not_of(" \t", std::string(name).size()));
  return "?";
}

// Rows of about 99 bytes, as long as a busy server's trace lines.
std::uintmax_t WriteLog(const std::filesystem::path& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  char line[160];
  for (long i = 0; i < rows; ++i) {
    const int n = std::snprintf(line, sizeof line,
                                "Sun Dec 13 14:%02ld:%02ld 2026\t%5ld\tSMTP session %07ld: 250 OK queued as %08lX for local delivery\r\n",
                                (i / 60) % 60, i % 60, 1000 + i % 30000, i, i * 2654435761UL & 0xffffffffUL);
    out.write(line, n);
  }
  out.close();
  return std::filesystem::file_size(path);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (rows <= 0) {
    std::fprintf(stderr, "usage: %s [ROWS]\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/pryvel-bench-XXXXXX";
  if (!mkdtemp(dirTemplate.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = dirTemplate;
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("OSTRANE_RUN_DIR", (dir / "run").c_str(), 1);
  const std::filesystem::path log = dir / "large.tolm";
  const std::uintmax_t bytes = WriteLog(log, rows);
  std::printf("file: %ld rows, %.1f MB\n", rows, bytes / 1e6);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pryvel"));
  int result = 0;
  {
    ostrane::monitor::CMainFrame frame([] { return std::nullopt; });
    frame.show();
    QApplication::processEvents();
    std::printf("peak memory before the load (VmHWM): %s\n", StatusField("VmHWM:").c_str());

    Clock::time_point start;
    Clock::time_point last;
    Clock::duration longestBusy{};
    std::optional<Clock::duration> allShown;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      if (now - last > longestBusy) longestBusy = now - last;
      last = now;
      if (frame.View()->model()->rowCount() == rows) {
        allShown = now - start;
        QApplication::quit();
      }
    });
    QTimer::singleShot(0, [&] {
      start = last = Clock::now();
      tick.start(1);
      frame.OpenDocumentFile(QString::fromStdString(log.string()));
    });
    // Gives up after ten minutes rather than waiting for ever.
    QTimer::singleShot(600000, [] { QApplication::quit(); });
    QApplication::exec();
    if (allShown) {
      std::printf("longest time the GUI thread was busy at once: %.3f s\n", Seconds(longestBusy));
      std::printf("time until all rows were shown: %.2f s\n", Seconds(*allShown));
    } else {
      std::printf("the rows were not all shown within ten minutes (%d shown)\n", frame.View()->model()->rowCount());
      result = 1;
    }
    std::printf("peak memory (VmHWM): %s\n", StatusField("VmHWM:").c_str());
  }
  std::filesystem::remove_all(dir);
  return result;
}
