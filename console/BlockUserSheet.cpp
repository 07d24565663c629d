#include "console/BlockUserSheet.h"

#include "console/ConsoleDatabase.h"
#include "console/DomainLookup.h"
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
  OsBlocks rows(&db, {"DomainID", "From"});
  rows.m_strFilter = FormatFilter("DomainID = %ld", domainId);
  rows.Open();
  std::vector<std::string> senders;
  for (; !rows.IsEOF(); rows.MoveNext()) senders.push_back(rows.m_From);
  return senders;
}

void ReplaceBlockedSenders(CDatabase& db, long domainId, const std::vector<std::string>& senders) {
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
    : QWidget(parent),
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

QString CBlockUserPage::OnInitDialog() {
  CDatabase& db = *g_pDatabase;
  const QString name = QString::fromStdString(DomainNameOf(db, domainId_).value_or(""));
  addresses_->clear();
  for (const std::string& sender : ReadBlockedSenders(db, domainId_)) addresses_->addItem(QString::fromStdString(sender));
  return name;
}

void CBlockUserPage::OnOK() {
  std::vector<std::string> senders;
  for (int row = 0; row < addresses_->count(); ++row) senders.push_back(addresses_->item(row)->text().toStdString());
  ReplaceBlockedSenders(*g_pDatabase, domainId_, senders);
}

void CBlockUserPage::OnAdd() {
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
  const int row = addresses_->currentRow();
  if (row < 0 || !addresses_->currentItem()->isSelected()) {
    gui::MessageBeep();
    return;
  }
  delete addresses_->takeItem(row);
}

CBlockUserSheet::CBlockUserSheet(long domainId, QWidget* parent)
    : CModalSheet("User Block(s)", parent), page_(new CBlockUserPage(this)) {
  page_->SetDomainId(domainId);
  AddPage(page_, "User Block(s)");
}

void CBlockUserSheet::Load() { setWindowTitle("Block(s) for Domain: " + page_->OnInitDialog()); }

bool CBlockUserSheet::OnOK() {
  page_->OnOK();
  return true;
}

}  // namespace ostrane::console
