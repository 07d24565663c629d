#pragma once

// The sheet's "Users" page: the accounts of the chosen domain (name with its
// image, "Disabled?"), the domain combo box, and the buttons to add (a menu of
// the three kinds), delete, list, look up and edit accounts. Building the page
// asks for the domain list; choosing a domain locks it on the server.

#include "remoteadmin/control/AdminPage.h"
#include "remoteadmin/control/LinkAction.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrane::falkrin {

class UserPage : public AdminPage {
  Q_OBJECT

 public:
  explicit UserPage(AdminSheet& sheet);

  // Menu commands of the Add button.
  static constexpr int kAddNewUser = 32776;
  static constexpr int kAddNewForward = 32777;
  static constexpr int kAddNewAutoResponder = 32778;

  void OnDomainList(const std::vector<std::string>& names);
  void OnAccountRow(const AccountRow& row);
  // The server's answer to a domain choice: a refusal puts the combo box back;
  // a domain locked that is not the one chosen (the list went out of date) is
  // told and the list is loaded again.
  void OnDomainLock(const LinkResult& result);
  void OnAccepted(const LinkResult& result);
  // A domain was added or deleted: the combo box is filled again, once the page has been shown.
  void ReloadDomains();

  // The account dialogs after GETINFO.
  void OnUserReady(const QString& name, const QString& password, bool disabled);
  void OnForwardReady(const QString& name, const QString& password, const QStringList& addresses);
  void OnAutoResponderReady(const QString& name, const QStringList& fields);

 protected:
  void OnInitDialog() override;

 private:
  void OnDomainChosen(int index);
  void OnAdd();
  void OnAddUser();
  void OnAddForward();
  void OnAddAutoResponder();
  void OnDelete();
  void OnList();
  void OnLookup();
  void OnEdit();

  // The domain shown is the one the server locked for it, with no choice unanswered.
  bool DomainLocked() const;
  // The "domain chosen" check: else the "No Domain" box.
  bool DomainChosen() const;
  // An account dialog after GETINFO also needs the domain; else the "No User selected" box.
  bool AccountDomainChosen() const;
  void ShowNoUserSelected() const;
  // The first selected row's name; else the "No User selected" box and nothing.
  std::optional<std::string> SelectedName() const;
  QTreeWidgetItem* FindRow(const std::string& name) const;
  void InsertRow(const std::string& name, int image, bool disabled);
  void ShowUpdated(const QString& format, const QString& title);

  // The rows shown belong to no domain any more: they go, and the columns take their default widths.
  void ClearRows();

  QTreeWidget* list_ = nullptr;
  QComboBox* domains_ = nullptr;
  // The combo box always names the domain the account commands act on: a
  // choice the link cannot send puts it back to the domain last asked for, a
  // choice the server refuses to the domain it last locked, and no account
  // command goes out while a choice is still unanswered, or when the domain
  // the server locked is not the one shown.
  int requested_ = -1;  // index of the domain last asked for, -1 for none
  int locked_ = -1;     // index of the domain the server last locked
  std::deque<std::string> unansweredLocks_;  // names of the domains chosen, oldest first
  std::string lockedName_;  // the domain the server locked as chosen; empty for none
  std::string name_;       // of the account being added or edited
  bool disabled_ = false;  // its disabled flag
};

}  // namespace ostrane::falkrin
