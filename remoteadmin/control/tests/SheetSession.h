#pragma once

// One connection of the control with its real administration sheet, as the
// sheet tests drive it: the sheet and its widgets are reached by object name,
// and the event loop runs until the link is idle again.

#include "remoteadmin/control/AdminLinkSocket.h"

#include <QString>
#include <QWidget>

#include <string>

class QComboBox;
class QTreeWidget;

namespace ostrane::falkrin::testing {

class SheetSession {
 public:
  SheetSession(const std::string& user, const std::string& password);

  AdminLink& Link() { return socket_.Link(); }
  CAdminLinkSocket& Socket() { return socket_; }
  int DoneCount() const { return done_; }
  // The six System buttons' enabled flags at the moment the sheet opened.
  const std::vector<bool>& ButtonsAtOpening() const { return buttonsAtOpening_; }

  // The open sheet ("AdminSheet"), once the login has been accepted.
  QWidget* WaitForSheet(int milliseconds = 10000);
  QWidget* Sheet() const;
  // Runs the event loop until no reply is awaited and the link is idle.
  bool WaitIdle(int milliseconds = 20000);
  bool WaitForEnd(int milliseconds = 10000);

  template <typename T = QWidget>
  T* Find(const char* name) const {
    QWidget* sheet = Sheet();
    return sheet ? sheet->findChild<T*>(name) : nullptr;
  }
  // Clicks a button of the sheet; false when it is missing or disabled.
  bool Click(const char* name);
  QString Text(const char* name) const;
  // Chooses a domain the way the user does (the combo box's activation).
  void ChooseDomain(int index);
  QStringList Domains() const;
  // The account rows, top to bottom, as "name|Disabled?|image".
  QStringList Rows() const;
  void SelectRow(const QString& name);

 private:
  int done_ = 0;
  std::vector<bool> buttonsAtOpening_;
  CAdminLinkSocket socket_;
};

// The six buttons INFO's reply enables.
extern const char* const kSystemButtons[6];

}  // namespace ostrane::falkrin::testing
