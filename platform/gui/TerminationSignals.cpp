/*
 * Turns asynchronous termination signals into Qt signals on the GUI thread through a pipe. The
 * constructor creates a non-blocking, close-on-exec pipe and stores its ends at file scope. It
 * watches the read end with a QSocketNotifier and only then installs the handler. The handler
 * writes one byte per signal; Drain empties the pipe and emits received for each byte. The
 * destructor restores default dispositions before closing the pipe, so no handler can write to a
 * closed descriptor.
 */
#include "platform/gui/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace ostrane::gui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, read by the handler; -1 while no object is installed.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

// errno is saved and restored because write may change it under the code the signal interrupted.
// The number is narrowed to one byte, which these three signals fit.
extern "C" void OnTerminationSignal(int signal) {
  const int saved = errno;
  const int fd = writeEnd;
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: when the pipe is full, a signal is already waiting to be read.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &number, 1);
  }
  errno = saved;
}

void SetDisposition(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // A non-negative write end means another object is installed; only one may exist at a time.
  if (writeEnd >= 0) throw std::runtime_error("termination signals are already handled");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for termination signals");
  readEnd = fds[0];
  writeEnd = fds[1];
  notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
  SetDisposition(OnTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
  SetDisposition(SIG_DFL);
  notifier_->setEnabled(false);
  delete notifier_;
  const int fd = writeEnd;
  writeEnd = -1;
  ::close(fd);
  ::close(readEnd);
  readEnd = -1;
}

void TerminationSignals::Drain() {
  unsigned char numbers[16];
  ssize_t got;
  // Reads until the pipe is empty (read fails with EAGAIN) or closed, retrying on EINTR, so one
  // activation handles every queued signal.
  while ((got = ::read(readEnd, numbers, sizeof numbers)) > 0 || (got < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < got; ++i) {
      // Set before the emit, so slots already see Received() as true.
      received_ = true;
      emit received(numbers[i]);
    }
  }
}

void TerminationSignals::CloseOnSignal(QWidget& window) {
  QPointer<QWidget> target(&window);
  // The QPointer guards against the window being deleted between signals. The event loop ends only
  // when close() is accepted.
  connect(this, &TerminationSignals::received, &window, [target] {
    if (target && target->close()) QApplication::quit();
  });
}

}  // namespace ostrane::gui
