/*
 * Builds the advanced search dialog, where the administrator types a condition or loads one from a
 * file, may save it, and runs it with Execute. Load reads the chosen file as UTF-8, up to
 * kMaxStatementFile bytes. Save writes UTF-8 through a file that is committed in one step. Execute
 * opens a connection set to query-only and runs the condition through the account results list.
 * When that list returns OK, the chosen account's ID, domain and kind are copied into the public
 * members and the dialog accepts; any other answer rejects the whole dialog.
 */
#include "console/AdvancedQuery.h"

#include "console/AccountEditorSupport.h"
#include "console/ConsoleDatabase.h"
#include "console/SearchUser.h"
#include "platform/gui/ExtensionFileChoice.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/Database.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

constexpr char kStatementFilterName[] = "Corvane SQL Statement";
constexpr char kStatementExtension[] = "sql";
constexpr char kStatementFilter[] = "Corvane SQL Statement (*.sql)";

}  // namespace

CAdvancedQuery::CAdvancedQuery(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Advanced SQL Search");
  condition = new QPlainTextEdit;
  condition->setObjectName("Condition");
  load = new QPushButton("Load ");
  save = new QPushButton("Save");
  execute = new QPushButton("Execute");
  execute->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {load, save, execute, cancel}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Warning: Executing Advanced SQL searchs on the Mail database is done so at your own "
                               "risk."));
  layout->addWidget(condition);
  layout->addLayout(buttons);
  connect(load, &QPushButton::clicked, this, gui::Guarded([this] { OnLoad(); }));
  connect(save, &QPushButton::clicked, this, gui::Guarded([this] { OnSave(); }));
  connect(execute, &QPushButton::clicked, this, gui::Guarded([this] { OnExecute(); }));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::unique_ptr<CDatabase> CAdvancedQuery::OpenReadOnlyConnection() {
  auto database = std::make_unique<CDatabase>();
  database->OpenEx(kConsoleConnect);
  database->ExecuteSQL("PRAGMA query_only = ON");
  return database;
}

void CAdvancedQuery::OnLoad() {
  gui::FileRequest request;
  request.open = true;
  request.filter = kStatementFilter;
  const auto path = gui::Ui().ChooseFile(this, request);
  if (!path) return;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    gui::AfxMessageBox("Error opening SQL file for read.");
    return;
  }
  // This first check uses the size reported before reading, so a file over 5000 bytes is refused
  // without reading any of it.
  if (file.size() > kMaxStatementFile) {
    gui::AfxMessageBox("SQL Statement file size is to large to parse.");
    return;
  }
  // Read one byte past the limit: a file that grew since its size was taken is refused too.
  const QByteArray bytes = file.read(kMaxStatementFile + 1);
  if (bytes.size() > kMaxStatementFile) {
    gui::AfxMessageBox("SQL Statement file size is to large to parse.");
    return;
  }
  condition->setPlainText(QString::fromUtf8(bytes));
}

void CAdvancedQuery::OnSave() {
  // A name typed without ".sql" is asked about when the extension makes it an existing file's.
  const auto path = gui::ChooseFileWithExtension(this, false, kStatementFilterName, kStatementExtension);
  if (!path) return;
  // Written aside and renamed, so an existing file is never left half written.
  QSaveFile file(*path);
  const QByteArray bytes = condition->toPlainText().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    gui::AfxMessageBox("Error opening SQL file for write.");
  }
}

void CAdvancedQuery::OnExecute() {
  const QString text = condition->toPlainText();
  // A condition of only spaces or line breaks is refused before any connection is opened.
  if (text.trimmed().isEmpty()) {
    gui::AfxMessageBox("You must have a query string to execute. Please load or type one in.");
    return;
  }
  // readOnly owns the connection and outlives the modal results list, which gets only the raw
  // pointer.
  std::unique_ptr<CDatabase> readOnly;
  try {
    readOnly = OpenReadOnlyConnection();
  } catch (const CDBException& e) {
    gui::AfxMessageBox(ToQ(e.m_strError), gui::MB_ICONEXCLAMATION);
    return;
  }
  CSearchUser search(this, readOnly.get());
  // The parentheses keep the typed condition one grouped expression inside the filter: "a OR b"
  // goes in as "(a OR b)".
  search.m_strFilter = "(" + FromQ(text) + ")";
  // Cancelling the results list closes this dialog too, with reject, rather than going back to the
  // condition.
  if (gui::Ui().RunModal(search) != gui::IDOK) {
    reject();
    return;
  }
  m_lID = search.m_lID;
  m_lDomainID = search.m_lDomainID;
  // The results list's type counts from zero, so type 0 gives kind 1 and type 2 gives kind 3.
  m_nKind = search.m_nType + 1;
  accept();
}

}  // namespace ostrane::console
