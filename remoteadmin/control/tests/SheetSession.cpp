/*
 * Drives one control connection with its real administration sheet. The constructor's factory
 * builds the sheet through AdminSheetFactory and records, at that moment, which System buttons are
 * enabled; then the socket starts. Widgets are looked up by object name under the visible
 * top-level "AdminSheet", so every lookup gives null once the sheet closes. The wait helpers run
 * the event loop until a condition holds or the socket ends. The input helpers act on widgets the
 * way a user's actions do.
 */
#include "remoteadmin/control/tests/SheetSession.h"

#include "remoteadmin/control/AdminSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

namespace ostrane::falkrin::testing {

const char* const kSystemButtons[6] = {"changeAdministrator", "changeNameServer", "esmtpService",
                                       "popService",          "deleteDomain",     "addDomain"};

SheetSession::SheetSession(const std::string& user, const std::string& password)
    : socket_(user, password, "127.0.0.1", [this](AdminLink& link, bool full) {
        auto sheet = AdminSheetFactory()(link, full);
        for (const char* name : kSystemButtons) {
          // A button that Find cannot reach is recorded as disabled.
          auto* button = Find<QAbstractButton>(name);
          buttonsAtOpening_.push_back(button && button->isEnabled());
        }
        return sheet;
      }) {
  QObject::connect(&socket_, &CAdminLinkSocket::connectionDone, [this] { ++done_; });
  socket_.Start();
}

QWidget* SheetSession::Sheet() const {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "AdminSheet" && widget->isVisible()) return widget;
  }
  return nullptr;
}

QWidget* SheetSession::WaitForSheet(int milliseconds) {
  (void)QTest::qWaitFor([&] { return Sheet() != nullptr || socket_.Ended(); }, milliseconds);
  return Sheet();
}

bool SheetSession::WaitIdle(int milliseconds) {
  // An ended socket also ends the wait, so true proves the link idle only while the socket is
  // still running.
  return QTest::qWaitFor([&] { return (!Link().AwaitingReply() && Link().State() == LINK_IDLE) || socket_.Ended(); },
                         milliseconds);
}

bool SheetSession::WaitForEnd(int milliseconds) {
  bool ended = QTest::qWaitFor([&] { return done_ > 0; }, milliseconds);
  // The extra 20 ms lets a second connectionDone arrive and be counted.
  QTest::qWait(20);
  return ended;
}

bool SheetSession::Click(const char* name) {
  auto* button = Find<QAbstractButton>(name);
  // A disabled button is not clicked: the test gets false instead of a click that does nothing.
  if (!button || !button->isEnabled()) return false;
  button->click();
  return true;
}

QString SheetSession::Text(const char* name) const {
  if (auto* button = Find<QAbstractButton>(name)) return button->text();
  if (auto* label = Find<QLabel>(name)) return label->text();
  if (auto* edit = Find<QLineEdit>(name)) return edit->text();
  // Buttons are tried first, then labels, then line edits. "<missing>" means none of the three
  // carries the name.
  return "<missing>";
}

void SheetSession::ChooseDomain(int index) {
  auto* combo = Find<QComboBox>("currentDomain");
  combo->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated. The explicit emit runs the handlers a user's
  // choice runs.
  emit combo->activated(index);
}

QStringList SheetSession::Domains() const {
  QStringList names;
  auto* combo = Find<QComboBox>("currentDomain");
  for (int i = 0; combo && i < combo->count(); ++i) names << combo->itemText(i);
  return names;
}

QStringList SheetSession::Rows() const {
  QStringList rows;
  auto* list = Find<QTreeWidget>("users");
  for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    // Column 0, column 1 and column 0's UserRole data, joined with "|".
    rows << item->text(0) + "|" + item->text(1) + "|" + item->data(0, Qt::UserRole).toString();
  }
  return rows;
}

void SheetSession::SelectRow(const QString& name) {
  auto* list = Find<QTreeWidget>("users");
  list->clearSelection();
  // An unmatched name leaves nothing selected, since the selection was cleared first.
  for (QTreeWidgetItem* item : list->findItems(name, Qt::MatchExactly)) item->setSelected(true);
}

}  // namespace ostrane::falkrin::testing
