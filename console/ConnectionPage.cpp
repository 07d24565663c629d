#include "console/ConnectionPage.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

QTreeWidget* MakeSessionList(const QString& secondColumn, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setColumnCount(2);
  list->setHeaderLabels({"Thread", secondColumn});
  list->setColumnWidth(0, 50);
  list->setColumnWidth(1, 125);
  return list;
}

}  // namespace

// The session lists exist from the page's construction, so that notifications
// arriving before the page was shown are kept.
Connection::Connection(CMailSheet& sheet)
    : CPropertyPage(sheet, "Connection"),
      smtpSessions_(MakeSessionList("IP Address", this)),
      pop3Sessions_(MakeSessionList("UserName", this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(smtpSessions_);
  layout->addWidget(pop3Sessions_);
}

}  // namespace ostrane::console
