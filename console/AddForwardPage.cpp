/*
 * The single page of the forward editor. OnInitDialog loads the stored account when editing, then
 * its addresses, then the domain chooser; each step shows its own database error. ADDIT and DELIT
 * keep the list box and, while an existing account is edited, its [Forwards] rows alike. OnOK
 * copies the page into AccountRows for the sheet.
 */
#include "console/AddForwardPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/ForwardList.h"
#include "records/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::console {

CAddForwardPage::CAddForwardPage(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout;
  userName = AddEdit(*form, "UserName:", "UserName");
  password = AddEdit(*form, "Password:", "Password");
  password->setEchoMode(QLineEdit::Password);
  storeToDisk = MakeCheck("Store Mail on Server", "StoreToDisk");
  form->addRow(storeToDisk);
  domain = new QComboBox;
  domain->setObjectName("Domain");
  form->addRow("Domain:", domain);
  newAddress = new QLineEdit;
  newAddress->setObjectName("NewAddress");
  addIt = MakeButton("Add", "ADDIT");
  delIt = MakeButton("Delete", "DELIT");
  forwards = MakeSortedList("Forwards");
  auto* entry = new QHBoxLayout;
  entry->addWidget(newAddress);
  entry->addWidget(addIt);
  entry->addWidget(delIt);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(entry);
  layout->addWidget(forwards);
  connect(addIt, &QPushButton::clicked, this, gui::Guarded([this] { OnAddIt(); }));
  connect(delIt, &QPushButton::clicked, this, gui::Guarded([this] { OnDelIt(); }));
}

void CAddForwardPage::OnInitDialog(const AccountEditorInput& input) {
  try {
    // Name and domain are disabled because UpdateAccount never changes the name.
    if (input.Editing()) {
      userName->setEnabled(false);
      domain->setEnabled(false);
      // editing_ is set only when the row is found. Otherwise ADDIT and DELIT act on the list
      // alone, as when adding.
      if (auto account = LoadAccount(input.m_strID)) {
        editing_ = true;
        accountId_ = account->m_ID;
        userName->setText(ToQ(account->m_UserName));
        password->setText(ToQ(account->m_Password));
        storeToDisk->setChecked(account->m_StoreToDisk);
      }
    }
  } catch (const CDBException& e) {
    // The early return skips both the address list and the domain chooser.
    ShowInitError(this, e);
    return;
  }
  // A failed read of the addresses is a list's failure: its text alone, and
  // the domain chooser is still filled.
  if (editing_) {
    try {
      CForwardList stored(g_pDatabase);
      stored.m_strFilter = FormatFilter("ID = %ld", accountId_);
      stored.Open();
      for (; !stored.IsEOF(); stored.MoveNext()) forwards->addItem(ToQ(stored.m_EmailAddr));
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

void CAddForwardPage::OnAddIt() {
  const QString address = newAddress->text();
  // A duplicate is rejected with a beep and the edit is cleared, so it is never stored twice.
  if (!forwards->findItems(address, Qt::MatchFixedString).isEmpty()) {  // any letter case
    gui::MessageBeep(gui::MB_OK);
    newAddress->clear();
    return;
  }
  if (address.isEmpty()) return;
  if (auto refusal = CheckTextLength(FromQ(address))) {
    gui::MessageBox(this, ToQ(*refusal), "", gui::MB_ICONEXCLAMATION);
    return;
  }
  // While editing, the row is written first. On failure the line is not added, so the list never
  // shows an address that is not stored.
  if (editing_) {
    try {
      CForwardList forward(g_pDatabase);
      forward.AddNew();
      forward.m_ID = accountId_;
      forward.m_EmailAddr = FromQ(address);
      forward.Update();
    } catch (const CDBException& e) {
      ShowListError(this, e);
      return;
    }
  }
  // For a new account, the list alone holds the address until OnOK collects it.
  forwards->addItem(address);
  newAddress->clear();
}

void CAddForwardPage::OnDelIt() {
  QListWidgetItem* item = forwards->currentItem();
  if (!HasSelectedLine(*forwards)) {
    gui::MessageBox(this, "You must select an entry for the list before trying to delete it!", "",
                    gui::MB_ICONEXCLAMATION);
    return;
  }
  if (editing_) {
    try {
      CForwardList forward(g_pDatabase);
      // The filter matches on the line's text, and Delete removes only the current record of that
      // query.
      forward.m_strFilter = FormatFilter("ID = %ld and EmailAddr = '%s'", accountId_, FromQ(item->text()));
      forward.Open();
      // If no row matches, the line is still removed from the list below.
      if (!forward.IsEOF()) forward.Delete();
    } catch (const CDBException& e) {
      ShowListError(this, e);
      return;
    }
  }
  // Deleting a QListWidgetItem also removes it from its list widget.
  delete item;
}

std::optional<std::string> CAddForwardPage::OnOK(AccountRows& result, QString& domainName) const {
  // The name check applies only to new accounts, since an edited account's name is fixed.
  if (!editing_) {
    if (auto refusal = CheckAccountName(FromQ(userName->text()))) return refusal;
  }
  result.fields.type = AccountForward;
  result.fields.userName = FromQ(userName->text());
  result.fields.password = FromQ(password->text());
  result.fields.storeToDisk = storeToDisk->isChecked();
  // Addresses are taken in the list's order; of the write functions, only AddAccount stores them.
  for (int row = 0; row < forwards->count(); ++row) result.forwards.push_back(FromQ(forwards->item(row)->text()));
  domainName = domain->currentText();
  // The length check runs last, so a refused result may be partly filled; the sheet discards it.
  return CheckFieldLengths(result.fields);
}

}  // namespace ostrane::console
