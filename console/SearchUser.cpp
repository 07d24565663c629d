/*
 * Lists the matches of one filter in seven columns and returns the picked row's ID, type and
 * domain through public fields. The query runs once, from the first showEvent, on the given
 * connection or else the shared one. OK and a double click both reach OnGetUser, which reads the
 * values back from the row's text.
 */
#include "console/SearchUser.h"

#include "console/AccountEditorSupport.h"
#include "console/ConsoleDatabase.h"
#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/FastUserLookup.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

// These indexes follow the header labels and the order of the strings in each row; OnGetUser reads
// kId, kType and kDomain by them.
enum Column { kUserName, kId, kFirst, kMiddle, kLast, kType, kDomain };

}  // namespace

CSearchUser::CSearchUser(QWidget* parent, CDatabase* database)
    : QDialog(parent), database_(database), results_(new QTreeWidget) {
  setWindowTitle("User Query Results");
  results_->setObjectName("Results");
  results_->setRootIsDecorated(false);
  results_->setHeaderLabels({"UserName", "ID", "First", "Middle", "Last", "Type", "Domain"});
  const int widths[] = {80, 50, 80, 40, 80, 40, 40};
  // The bound of 7 matches both the widths table and the seven header labels.
  for (int column = 0; column < 7; ++column) results_->setColumnWidth(column, widths[column]);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Get User");
  connect(buttons, &QDialogButtonBox::accepted, this, gui::Guarded([this] { OnGetUser(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(results_, &QTreeWidget::itemDoubleClicked, this, gui::Guarded([this] { OnGetUser(); }));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(results_);
  layout->addWidget(buttons);
}

bool CSearchUser::Fill() {
  filled_ = true;
  results_->clear();
  try {
    CFastUserLookup lookup(database_ != nullptr ? database_ : g_pDatabase,
                           {"ID", "UserName", "First Name", "Middle Name", "Last Name", "Type", "DomainID"});
    lookup.m_strFilter = m_strFilter;
    lookup.Open();
    for (; !lookup.IsEOF(); lookup.MoveNext()) {
      // Each row goes in at position 0, so rows show in reverse query order.
      results_->insertTopLevelItem(
          0, new QTreeWidgetItem({ToQ(lookup.m_UserName), QString::number(lookup.m_ID), ToQ(lookup.m_First_Name),
                                  ToQ(lookup.m_Middle_Name), ToQ(lookup.m_Last_Name), QString::number(lookup.m_Type),
                                  QString::number(lookup.m_DomainID)}));
    }
    return true;
  } catch (const CDBException& e) {
    // Removes rows added before the failure, so a half-filled list is not left behind the error
    // box.
    results_->clear();
    gui::AfxMessageBox(ToQ(e.m_strError), gui::MB_ICONEXCLAMATION);
    // Closed from the event loop: the list may be failing while it is being shown.
    gui::SingleShot(gui::milliseconds(0), this, [this] { reject(); });
    return false;
  }
}

void CSearchUser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fill sets filled_ itself, so showing the dialog again neither repeats the query nor retries a
  // failed one.
  if (!filled_) gui::GuardSlot([this] { Fill(); });
}

void CSearchUser::OnGetUser() {
  const QList<QTreeWidgetItem*> selected = results_->selectedItems();
  if (selected.isEmpty()) {
    gui::AfxMessageBox("You must select a UserName from the list to retrieve their info!");
    return;
  }
  const QTreeWidgetItem& row = *selected.front();
  // Parsed back from the shown text: an ID cell reading 42 gives m_lID 42.
  m_lID = row.text(kId).toLong();
  m_nType = row.text(kType).toInt();
  m_lDomainID = row.text(kDomain).toLong();
  accept();
}

}  // namespace ostrane::console
