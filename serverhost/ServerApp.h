#pragma once

// The program shell every server shares: the entry that chooses between service
// and program mode, the service's main function and control handler, and the
// application's InitInstance (single-instance guard, socket start-up, hidden
// main window).
//
// Command line: exactly "-s" (the arguments joined by blanks, compared whole and
// case-sensitively) runs the service dispatcher under the server's service name;
// anything else ("-S", " -s", "-s debugmode", nothing) runs the program body
// directly. "debugmode" anywhere on the command line turns on the main window's
// frame trace lines.
//
// A second instance, in either mode, writes one line naming the running one and
// ends with a non-zero status; so does a server whose start-up checks failed. In
// program mode SIGTERM, SIGINT and SIGHUP close the main window, which is the same
// orderly shutdown as a service's STOP.

#include "serverhost/ServerFrame.h"
#include "serverhost/ServerProfile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrane {

class NamedMutex;

class CServerApp {
 public:
  explicit CServerApp(const ServerProfile& profile);
  virtual ~CServerApp();
  CServerApp(const CServerApp&) = delete;
  CServerApp& operator=(const CServerApp&) = delete;

  // The program entry: returns the process's exit code.
  int Main(int argc, char** argv);

  // Single-instance guard, socket start-up and the hidden main window. False
  // ends the program with a non-zero status.
  virtual bool InitInstance();

  const std::string& CommandLine() const { return commandLine_; }
  bool DebugMode() const;
  CServerFrame* MainWindow() const { return mainWindow_.get(); }

  static bool IsServiceCommandLine(const std::string& commandLine) { return commandLine == "-s"; }
  static bool IsDebugCommandLine(const std::string& commandLine) {
    return commandLine.find("debugmode") != std::string::npos;
  }

 protected:
  // The server's hidden main window (not yet created).
  virtual std::unique_ptr<CServerFrame> MakeMainFrame() = 0;
  const ServerProfile& Profile() const { return profile_; }

 private:
  int RunProgramBody();   // InitInstance, then the main thread's loop
  int ServiceMain();  // returns the program body's exit code
  void ServiceCtrlHandler(std::uint32_t control);
  void PublishMainWindow();
  // Closes the main window from any thread (a stop control or a signal); a
  // request that comes before the window exists is delivered once it does.
  void RequestClose();
  // The one line a second instance writes before it ends.
  void ReportRunningInstance() const;

  const ServerProfile& profile_;
  std::string commandLine_;
  std::unique_ptr<NamedMutex> instanceMutex_;
  std::unique_ptr<CServerFrame> mainWindow_;

  // The control handler runs on another thread than the main window: it reaches
  // the window only through this, and a stop that arrives before the window
  // exists is delivered as soon as it does.
  std::mutex windowMutex_;
  CServerFrame* publishedWindow_ = nullptr;
  bool closeRequested_ = false;
};

}  // namespace ostrane
