// A second process for the ipc tests.
//   platform_ipc_helper window TITLE LOG      registers TITLE, appends "message wParam lParam"
//                                            to LOG per message, ends after WM_CLOSE
//   platform_ipc_helper idle-window TITLE     registers TITLE and never reads
//   platform_ipc_helper post TITLE M W L ...  posts each message {M, W, L} to the window
//                                            TITLE, in order; exits 1 when one fails
//   platform_ipc_helper mutex NAME STATUS     takes the named mutex, writes "owned",
//                                            "exists" or "refused: <why>" to STATUS, then
//                                            waits to be killed
//   platform_ipc_helper -s                    runs as the service named by
//                                            $OSTRANE_TEST_SERVICE, like a server does
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/EventLoop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace ostrane;

namespace {

void WriteAside(const std::string& path, const std::string& text) {
  const std::string aside = path + ".new";
  std::ofstream(aside) << text;
  std::filesystem::rename(aside, path);
}

int RunWindow(const std::string& title, const std::string& logPath) {
  WindowEndpoint endpoint(title);
  std::ofstream log(logPath, std::ios::app);
  for (;;) {
    pollfd readable{endpoint.Fd(), POLLIN, 0};
    ::poll(&readable, 1, -1);
    Msg m;
    while (endpoint.Receive(m)) {
      log << m.message << ' ' << m.wParam << ' ' << m.lParam << std::endl;
      if (m.message == WM_CLOSE) return 0;
    }
  }
}

int RunIdleWindow(const std::string& title) {
  WindowEndpoint endpoint(title);
  for (;;) ::pause();
}

int RunPost(const std::string& title, char** numbers, int count) {
  auto window = FindWindow(title);
  if (!window) return 1;
  for (int i = 0; i + 2 < count; i += 3) {
    const auto message = static_cast<unsigned>(std::strtoul(numbers[i], nullptr, 0));
    const auto wParam = static_cast<WPARAM>(std::strtoull(numbers[i + 1], nullptr, 0));
    const auto lParam = static_cast<LPARAM>(std::strtoll(numbers[i + 2], nullptr, 0));
    if (!PostMessage(*window, message, wParam, lParam)) return 1;
  }
  return 0;
}

int RunMutex(const std::string& name, const std::string& statusPath) {
  NamedMutex mutex(name);
  WriteAside(statusPath, mutex.AlreadyExists() ? "exists"
                         : mutex.Owned()       ? "owned"
                                               : "refused: " + mutex.Error());
  for (;;) ::pause();
}

// ---- service mode, shaped like a server's service entry ----------------------------

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// The program body's main window: WM_CLOSE ends the program after a short while.
class MainFrame : public MessageTarget {
 public:
  LRESULT WindowProc(unsigned message, WPARAM, LPARAM) override {
    if (message == WM_CLOSE) {
      EventLoop::Current()->SetTimer(this, 1, std::chrono::milliseconds(std::atoi(Env("OSTRANE_TEST_EXIT_DELAY_MS", "200").c_str())));
    } else if (message == WM_TIMER) {
      if (Env("OSTRANE_TEST_REPORT_STOPPED") != "1") std::_Exit(0);
      ServiceStatus stopped;
      stopped.currentState = SERVICE_STOPPED;
      SetServiceStatus(Env("OSTRANE_TEST_SERVICE"), stopped);
      PostQuitMessage(0);
    }
    return 0;
  }
};

std::atomic<EventLoop*> bodyLoop{nullptr};
std::atomic<MainFrame*> mainFrame{nullptr};
std::thread worker;
ServiceStatus serviceStatus;

void ServiceWorker(std::promise<void>* ready) {
  EventLoop loop;
  MainFrame frame;
  bodyLoop = &loop;
  mainFrame = &frame;
  ready->set_value();
  loop.Run();
  mainFrame = nullptr;
  bodyLoop = nullptr;
}

void ServiceMain() {
  serviceStatus.serviceType = 0x110;
  serviceStatus.currentState = SERVICE_RUNNING;
  serviceStatus.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  std::promise<void> ready;
  worker = std::thread(ServiceWorker, &ready);
  ready.get_future().wait();
  SetServiceStatus(Env("OSTRANE_TEST_SERVICE"), serviceStatus);
}

void ServiceCtrlHandler(std::uint32_t control) {
  const std::string log = Env("OSTRANE_TEST_LOG");
  if (!log.empty()) std::ofstream(log, std::ios::app) << "control " << control << std::endl;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return;
  serviceStatus.currentState = SERVICE_STOP_PENDING;
  serviceStatus.waitHint = control == SERVICE_CONTROL_STOP ? 10000 : 20000;
  SetServiceStatus(Env("OSTRANE_TEST_SERVICE"), serviceStatus);
  if (EventLoop* loop = bodyLoop.load()) loop->Post(Msg{mainFrame.load(), WM_CLOSE, 0, 0});
}

int RunService() {
  if (!StartServiceCtrlDispatcher(Env("OSTRANE_TEST_SERVICE"), ServiceMain, ServiceCtrlHandler)) return 2;
  if (worker.joinable()) worker.join();
  return 3;  // the dispatcher returned after SERVICE_STOPPED
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "-s" && argc == 2) return RunService();
  if (mode == "window" && argc == 4) return RunWindow(argv[2], argv[3]);
  if (mode == "idle-window" && argc == 3) return RunIdleWindow(argv[2]);
  if (mode == "post" && argc >= 6 && (argc - 3) % 3 == 0) return RunPost(argv[2], argv + 3, argc - 3);
  if (mode == "mutex" && argc == 4) return RunMutex(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s window TITLE LOG | idle-window TITLE | post TITLE M W L... | mutex NAME STATUS | -s\n", argv[0]);
  return 64;
}
