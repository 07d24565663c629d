/*
 * Reads, edits and stores one domain's blocked sender addresses. ReadBlockedSenders takes the From
 * column of the domain's [Blocks] rows, and CBlockUserPage shows one line per address. Add puts
 * the typed address in lower case at the end of the list, and Delete removes the selected line. At
 * OK the list texts are passed to ReplaceBlockedSenders, which deletes the domain's rows and
 * inserts each address again in one transaction.
 */
#include "console/BlockUserSheet.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/ImmediateTransaction.h"
#include "records/OsBlocks.h"
#include "records/Recordset.h"
#include "records/SqlText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ostrane::console {

std::vector<std::string> ReadBlockedSenders(CDatabase& db, long domainId) {
  // Binds only the DomainID and From columns.
  OsBlocks rows(&db, {"DomainID", "From"});
  rows.m_strFilter = FormatFilter("DomainID = %ld", domainId);
  rows.Open();
  std::vector<std::string> senders;
  // No sort is set, so the order is whatever the recordset returns.
  for (; !rows.IsEOF(); rows.MoveNext()) senders.push_back(rows.m_From);
  return senders;
}

void ReplaceBlockedSenders(CDatabase& db, long domainId, const std::vector<std::string>& senders) {
  // Deleting and re-inserting inside one transaction means the stored list is replaced as a whole
  // at Commit.
  CImmediateTransaction transaction(db);
  db.ExecuteSQL(FormatFilter("delete from [Blocks] where [DomainID] = %ld", domainId));
  OsBlocks row(&db, {"DomainID", "From"});
  for (const std::string& sender : senders) {
    row.AddNew();
    row.m_DomainID = domainId;
    row.m_From = sender;
    row.Update();
  }
  transaction.Commit();
}

CBlockUserPage::CBlockUserPage(QWidget* parent)
    : CDomainListPage(parent),
      address_(new QLineEdit(this)),
      addresses_(new QListWidget(this)),
      add_(new QPushButton("Add -->", this)),
      delete_(new QPushButton("<-- Delete", this)) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Email:", this), 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(add_, 1, 1);
  grid->addWidget(delete_, 2, 1);
  grid->addWidget(addresses_, 0, 2, 4, 1);
  connect(add_, &QPushButton::clicked, this, gui::Guarded([this] { OnAdd(); }));
  connect(delete_, &QPushButton::clicked, this, gui::Guarded([this] { OnDelete(); }));
}

void CBlockUserPage::ShowStoredList() {
  addresses_->clear();
  for (const std::string& sender : ReadBlockedSenders(*g_pDatabase, DomainId())) {
    addresses_->addItem(QString::fromStdString(sender));
  }
}

void CBlockUserPage::OnOK() {
  std::vector<std::string> senders;
  // Takes the lines as shown, in list order.
  for (const QString& address : ListTexts(*addresses_)) senders.push_back(address.toStdString());
  ReplaceBlockedSenders(*g_pDatabase, DomainId(), senders);
}

void CBlockUserPage::OnAdd() {
  // Lowered before the length check, so the check measures the text that will be stored. Length is
  // the only check made.
  const QString address = address_->text().toLower();
  // Refused here rather than at OK, where it would fail the whole list.
  if (static_cast<std::size_t>(address.size()) > CRecordset::kMaxTextLength) {
    gui::AfxMessageBox(QString("An address may hold at most %1 characters.").arg(CRecordset::kMaxTextLength),
                       gui::MB_OK | gui::MB_ICONEXCLAMATION);
    return;
  }
  addresses_->addItem(address);
  address_->clear();
}

void CBlockUserPage::OnDelete() {
  // Beeps when no line is selected to remove.
  if (!RemoveSelectedLine(*addresses_)) gui::MessageBeep();
}

CBlockUserSheet::CBlockUserSheet(long domainId, QWidget* parent)
    : CDomainListSheet("User Block(s)", "Block(s) for Domain: ", new CBlockUserPage, "User Block(s)", domainId, parent) {}

}  // namespace ostrane::console
