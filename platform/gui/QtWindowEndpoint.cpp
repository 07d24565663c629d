#include "platform/gui/QtWindowEndpoint.h"

#include <QPointer>
#include <QSocketNotifier>

namespace ostrane::gui {

QtWindowEndpoint::QtWindowEndpoint(const std::string& title, QObject* parent)
    : QObject(parent),
      endpoint_(std::make_unique<WindowEndpoint>(title)),
      notifier_(new QSocketNotifier(endpoint_->Fd(), QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &QtWindowEndpoint::Drain);
}

QtWindowEndpoint::~QtWindowEndpoint() {
  // Stop watching before the endpoint closes its descriptor.
  notifier_->setEnabled(false);
  delete notifier_;
}

void QtWindowEndpoint::Drain() {
  // Take every waiting message: the socket stays readable while any is left, and a
  // receiver may delete this object from its slot, so stop when that happens.
  QPointer<QtWindowEndpoint> alive(this);
  Msg m;
  while (alive && endpoint_->Receive(m)) emit messageReceived(m.message, m.wParam, m.lParam);
}

}  // namespace ostrane::gui
