#pragma once

// A GUI program's titled window as the other programs see it: owns a registered
// WindowEndpoint whose messages a receiver thread takes off the socket as they
// come (a busy GUI thread never makes a poster give up), so messages posted by
// other processes (PostMessage to FindWindow(title)) arrive as a signal on the
// GUI thread, in the order they were posted.

#include "platform/ipc/EndpointReceiver.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Message.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace ostrane::gui {

class QtWindowEndpoint : public QObject {
  Q_OBJECT

 public:
  // Registers the window; throws std::runtime_error when the endpoint cannot be made.
  explicit QtWindowEndpoint(const std::string& title, QObject* parent = nullptr);
  ~QtWindowEndpoint() override;

  const std::string& Title() const { return endpoint_->Title(); }

 signals:
  void messageReceived(unsigned message, ostrane::WPARAM wParam, ostrane::LPARAM lParam);

 private:
  void Drain();

  std::unique_ptr<WindowEndpoint> endpoint_;
  std::unique_ptr<EndpointReceiver> receiver_;
  QSocketNotifier* notifier_;
};

}  // namespace ostrane::gui
