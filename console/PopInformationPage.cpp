/*
 * Builds the "Pop Info" form, fills it when the editor opens, and turns it back into the editor's
 * result at OK. OnInitDialog reads in four steps, each with its own error handling: a failed group
 * list or account load ends the fill, a failed membership read only shows its text, and the domain
 * chooser is filled last. The Add and Delete buttons change only the on-screen group list; nothing
 * is stored until OnOK copies that list into the result.
 */
#include "console/PopInformationPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/SqlText.h"
#include "records/GroupList.h"
#include "records/Groups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace ostrane::console {

POPInformation::POPInformation(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout;
  userName = AddEdit(*form, "UserName:", "UserName");
  password = AddEdit(*form, "Password:", "Password");
  password->setEchoMode(QLineEdit::Password);
  diskLimit = AddEdit(*form, "Disk Limit (K):", "DiskLimit");
  // The validator admits digits or an empty field, so an empty limit is caught later by the
  // integer check in OnOK.
  diskLimit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), diskLimit));
  diskLimit->setText("0");
  disable = new QCheckBox("Disable Account");
  disable->setObjectName("Disable");
  form->addRow(disable);
  domain = new QComboBox;
  domain->setObjectName("Domain");
  form->addRow("Domain:", domain);

  groups = MakeSortedList("PostGroups");
  groupChooser = new QComboBox;
  groupChooser->setObjectName("GroupChooser");
  addGroup = MakeButton("Add -->", "AddGroup");
  deleteGroup = MakeButton("<-- Delete", "DeleteGroup");
  auto* groupButtons = new QVBoxLayout;
  groupButtons->addWidget(groupChooser);
  groupButtons->addWidget(addGroup);
  groupButtons->addWidget(deleteGroup);
  auto* groupRow = new QHBoxLayout;
  groupRow->addLayout(groupButtons);
  groupRow->addWidget(groups);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel("Post Groups"));
  layout->addLayout(groupRow);

  connect(addGroup, &QPushButton::clicked, this, gui::Guarded([this] { OnAddGroup(); }));
  connect(deleteGroup, &QPushButton::clicked, this, gui::Guarded([this] { OnDeleteGroup(); }));
}

void POPInformation::OnInitDialog(const AccountEditorInput& input) {
  try {
    CGroups all(g_pDatabase, {"ID", "Name"});
    all.Open();
    // Each name goes in at index 0, so the chooser lists groups in reverse query order and first
    // shows the last one read.
    for (; !all.IsEOF(); all.MoveNext()) groupChooser->insertItem(0, ToQ(all.m_Name));
    // With no groups the index is -1 and the current text is empty, which OnAddGroup treats as
    // nothing to add.
    groupChooser->setCurrentIndex(groupChooser->count() > 0 ? 0 : -1);
  } catch (const CDBException& e) {
    ShowListError(this, e);
    return;
  }
  std::optional<long> accountId;
  try {
    // When editing, name and domain are fixed; if the account is not found, the fields keep their
    // defaults and no memberships are read.
    if (input.Editing()) {
      userName->setEnabled(false);
      domain->setEnabled(false);
      if (auto account = LoadAccount(input.m_strID)) {
        userName->setText(ToQ(account->m_UserName));
        password->setText(ToQ(account->m_Password));
        diskLimit->setText(QString::number(account->m_DiskLimit));
        disable->setChecked(account->m_Disable);
        accountId = account->m_ID;
      }
    }
  } catch (const CDBException& e) {
    ShowInitError(this, e);
    return;
  }
  // A failed read of the memberships is a list's failure: its text alone, and
  // the page goes on.
  if (accountId) {
    try {
      CGroupList memberships(g_pDatabase, {"UserID", "GroupID"});
      memberships.m_strFilter = FormatFilter("UserID=%ld", *accountId);
      memberships.Open();
      for (; !memberships.IsEOF(); memberships.MoveNext()) {
        // A fresh group query per membership; a membership whose group no longer exists is
        // skipped.
        CGroups group(g_pDatabase, {"ID", "Name"});
        group.m_strFilter = FormatFilter("ID=%ld", memberships.m_GroupID);
        group.Open();
        if (!group.IsEOF()) groups->addItem(ToQ(group.m_Name));
      }
    } catch (const CDBException& e) {
      ShowListError(this, e);
    }
  }
  try {
    FillDomainChooser(*domain, input.m_strDomainID, input.m_strDomainName);
  } catch (const CDBException& e) {
    ShowInitError(this, e);
  }
}

std::optional<std::string> POPInformation::OnOK(const AccountEditorInput& input, AccountRows& result,
                                                QString& domainName) const {
  bool isNumber = false;
  const long limit = diskLimit->text().toLong(&isNumber);
  // An empty field, or more digits than a long holds, fails the conversion and refuses OK with
  // this text before anything is copied.
  if (!isNumber) return std::string("Please enter an integer.");
  // Only a new account's name is checked, because editing keeps the name field disabled.
  if (!input.Editing()) {
    if (auto refusal = CheckAccountName(FromQ(userName->text()))) return refusal;
  }
  result.fields.userName = FromQ(userName->text());
  result.fields.password = FromQ(password->text());
  result.fields.diskLimit = limit;
  result.fields.disable = disable->isChecked();
  result.groups = ToStdList(ListTexts(*groups));
  domainName = domain->currentText();
  return std::nullopt;
}

void POPInformation::OnAddGroup() {
  const QString name = groupChooser->currentText();
  if (name.isEmpty()) return;
  // A group already listed only beeps, so the list holds each group once.
  if (ListHoldsExactly(*groups, name)) {
    gui::MessageBeep(gui::MB_OK);
    return;
  }
  groups->addItem(name);
}

void POPInformation::OnDeleteGroup() {
  // When no line is removed, the administrator is told to select a group first.
  if (!RemoveSelectedLine(*groups)) {
    gui::MessageBox(this, "You must select a group from the list before you can delete anything.", "",
                    gui::MB_ICONINFORMATION);
  }
}

}  // namespace ostrane::console
