#include "platform/gui/QtWindowEndpoint.h"

#include <QPointer>
#include <QSocketNotifier>

namespace ostrane::gui {

QtWindowEndpoint::QtWindowEndpoint(const std::string& title, QObject* parent)
    : QObject(parent),
      endpoint_(std::make_unique<WindowEndpoint>(title)),
      receiver_(std::make_unique<EndpointReceiver>(*endpoint_)),
      notifier_(new QSocketNotifier(receiver_->WakeFd(), QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &QtWindowEndpoint::Drain);
}

QtWindowEndpoint::~QtWindowEndpoint() {
  // Stop watching before the receiver closes its descriptor, and the receiver
  // before the endpoint closes its socket.
  notifier_->setEnabled(false);
  delete notifier_;
  receiver_.reset();
}

void QtWindowEndpoint::Drain() {
  // Take every queued message; a message queued meanwhile wakes the notifier
  // again. A slot may delete this object, so stop when that happens.
  QPointer<QtWindowEndpoint> alive(this);
  receiver_->ClearWake();
  Msg m;
  while (alive && receiver_->Take(m)) emit messageReceived(m.message, m.wParam, m.lParam);
}

}  // namespace ostrane::gui
