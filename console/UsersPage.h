#pragma once

// The "Users" page of the console's main sheet: every domain with its accounts
// in a tree (categories "Users", "Mailing Lists", "Auto Responders",
// "Executables", "Forwards/Aliases"), and from there adding, opening, updating
// and deleting the three kinds of account, and searching them by keyword or by
// a free condition.

#include "console/KeywordFilter.h"
#include "console/PropertyPage.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrane::console {

class CAccountSheet;

class Users : public CPropertyPage {
  Q_OBJECT

 public:
  // Commands of the page's pop-up menus.
  enum Command {
    kAdd = 1043,
    kDelete = 1044,
    kProperties = 1045,
    kNewUser = 32772,
    kNewMailingList = 32773,
    kNewAutoResponder = 32774,
    kNewExecutable = 32775,
    kNewForward = 32778,
    kSort = 32784,
  };
  // Images of the tree.
  enum Image { kDomainImage = 0, kUserImage = 1, kAutoResponderImage = 3, kForwardImage = 6 };
  // The kind of an account item, from its category (0: not an account).
  enum Kind { kNotAccount = 0, kUserKind = 1, kForwardKind = 2, kAutoResponderKind = 3 };

  explicit Users(CMailSheet& sheet);

  // Rebuilds the tree of domains and their accounts, and the search's domain list.
  void RebuildTree();

  void OnAdd();
  void OnNewUser();
  void OnNewForward();
  void OnNewAutoResponder();
  void OnDelete();
  void OnUpdate();
  void OnTreeRightClick();
  void OnSort();
  void OnSearch();
  void OnAdvancedSearch();
  // Opens the editor of `kind` on the account and writes what it hands back.
  void OpenAccount(long domainId, int kind, const QString& idText, const QString& domainIdText);
  // Adds an account item under a domain's category; false when there is none.
  bool InsertAccountItem(const QString& domainName, const QString& accountName, int image, const QString& category);

  static Kind KindOf(const QTreeWidgetItem* item);

  QTreeWidget& Tree() const { return *tree_; }
  QComboBox& SearchDomain() const { return *searchDomain_; }
  QLineEdit& Keyword() const { return *keyword_; }
  QCheckBox& AllFields() const { return *allFields_; }
  QCheckBox& ByNumericId() const { return *byNumericId_; }
  QCheckBox& ByName() const { return *byName_; }
  QCheckBox& ByUserName() const { return *byUserName_; }
  // The domain the next "New" command preselects.
  const QString& PendingDomainName() const { return m_strDomainName; }

 protected:
  void OnInitDialog() override;

 private:
  // Runs a new-account editor until it is cancelled or its account is added.
  void AddNewAccount(const std::function<std::unique_ptr<CAccountSheet>()>& makeEditor, int image,
                     const QString& category);
  // The domain's key by name, or nothing after a message saying it does not exist.
  std::optional<long> KnownDomainId(const QString& name);
  void RunCommand(int command);
  // InsertAccountItem's work: the new item, or nullptr when there is no such category.
  QTreeWidgetItem* AddAccountItem(const QString& domainName, const QString& accountName, int image,
                                  const QString& category);
  // Takes the items of account `id` out of the tree (it no longer exists).
  void RemoveAccountItems(long id);

  QString m_strDomainName;
  QList<QIcon> images_;
  QTreeWidget* tree_;
  QLineEdit* keyword_;
  QCheckBox* allFields_;
  QCheckBox* byNumericId_;
  QCheckBox* byName_;
  QCheckBox* byUserName_;
  QComboBox* searchDomain_;
};

}  // namespace ostrane::console
