#include "console/StartedServer.h"

#include "platform/gui/SlotGuard.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/SocketOwner.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace ostrane::console {
namespace {

// A line longer than this is kept cut: a reason is one short line.
constexpr std::size_t kLineMax = 1024;

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

void PassOn(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the console's own standard error is gone: the line is dropped
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

StartedServer::StartedServer(const std::filesystem::path& executable, QObject* parent) : QObject(parent) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a pipe the server writes to the console's standard error as it is.
    pid_ = ipc::SpawnDetached(executable, {});
    return;
  }
  output_ = UniqueFd(fds[0]);
  {
    const UniqueFd writing(fds[1]);  // the server's copy is all that stays open
    pid_ = ipc::SpawnDetached(executable, {}, writing.Get());
  }
  if (pid_ == 0) return;
  outputNotifier_ = new QSocketNotifier(output_.Get(), QSocketNotifier::Read, this);
  connect(outputNotifier_, &QSocketNotifier::activated, this, gui::Guarded([this] { ReadOutput(); }));
  pidfd_ = UniqueFd(ipc::OpenPidfd(pid_));
  if (!pidfd_) {
    // Ended (and reaped) already.
    QTimer::singleShot(std::chrono::milliseconds(0), this, gui::Guarded([this] { OnEnded(); }));
    return;
  }
  endNotifier_ = new QSocketNotifier(pidfd_.Get(), QSocketNotifier::Read, this);
  connect(endNotifier_, &QSocketNotifier::activated, this, gui::Guarded([this] { OnEnded(); }));
}

StartedServer::~StartedServer() = default;

void StartedServer::NoteWhetherListening() {
  if (listened_ || !pidfd_ || ipc::WaitPidfd(pidfd_.Get(), std::chrono::milliseconds(0))) return;
  listened_ = ipc::HoldsListeningTcpSocket(pid_);
}

void StartedServer::ReadOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(output_.Get(), buffer, sizeof buffer);
    if (got > 0) {
      PassOn(buffer, static_cast<std::size_t>(got));
      Keep(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Every writer closed its end: nothing more will come.
    if (got == 0) outputNotifier_->setEnabled(false);
    return;
  }
}

void StartedServer::Keep(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      if (partial_.size() < kLineMax) partial_.push_back(data[i]);
      continue;
    }
    FinishLine();
  }
}

void StartedServer::FinishLine() {
  if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  if (!Blank(partial_)) lastLine_ = partial_;
  partial_.clear();
}

void StartedServer::OnEnded() {
  if (endNotifier_ != nullptr) endNotifier_->setEnabled(false);
  if (outputNotifier_ != nullptr && outputNotifier_->isEnabled()) ReadOutput();  // its last words
  FinishLine();  // a last line without its end
  if (!listened_ && !endExpected_ && !lastLine_.empty()) emit failedToStart(QString::fromLocal8Bit(lastLine_));
  deleteLater();
}

}  // namespace ostrane::console
