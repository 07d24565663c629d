/*
 * Helpers shared by the account editors. LoadAccount reads one stored account by its ID text on
 * the shared connection, and FillDomainChooser fills and selects the domain combo box. The two
 * message helpers show a database failure, and the rest convert between Qt and standard strings.
 */
#include "console/AccountEditorSupport.h"

#include "console/ConsoleDatabase.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/Domains.h"
#include "records/SqlText.h"

#include <QApplication>
#include <QComboBox>

namespace ostrane::console {

std::unique_ptr<OsUserProps> LoadAccount(const QString& idText) {
  bool isNumber = false;
  // The text is trimmed before parsing, so " 12 " gives 12, while "" or "12a" clear isNumber and
  // return nullptr before any query runs.
  const long id = idText.trimmed().toLong(&isNumber);
  if (!isNumber) return nullptr;
  auto account = std::make_unique<OsUserProps>(g_pDatabase);
  account->m_strFilter = FormatFilter("ID = %ld", id);
  account->Open();
  if (account->IsEOF()) return nullptr;
  return account;
}

void FillDomainChooser(QComboBox& chooser, const QString& domainIdText, const QString& domainName) {
  // No success flag is checked here: text that is not a number parses to 0, and then the first
  // item stays selected unless a domain has ID 0.
  const long wanted = domainIdText.trimmed().toLong();
  CDomains domains(g_pDatabase, {"ID", "Name"});
  domains.Open();
  int selected = 0;
  for (; !domains.IsEOF(); domains.MoveNext()) {
    // The item is added on the next line, so count() is the index it is about to get; if the
    // wanted domain is the third row, count() is 2 at this point.
    if (domains.m_ID == wanted) selected = chooser.count();
    chooser.addItem(ToQ(domains.m_Name));
  }
  // An empty chooser gets -1, meaning no current item.
  chooser.setCurrentIndex(chooser.count() > 0 ? selected : -1);
  if (!domainName.isEmpty()) {
    const int byName = chooser.findText(domainName, Qt::MatchExactly);
    // A name that is found overrides the selection made by ID; a name that is absent leaves it in
    // place.
    if (byName >= 0) chooser.setCurrentIndex(byName);
  }
}

void ShowInitError(QWidget* parent, const CDBException& error) {
  gui::MessageBox(parent, ToQ(error.m_strError), "Error in Database Init", gui::MB_ICONWARNING);
}

void ShowListError(QWidget* parent, const CDBException& error) {
  gui::MessageBox(parent, ToQ(error.m_strError), QApplication::applicationDisplayName(), gui::MB_ICONEXCLAMATION);
}

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

std::string FromQ(const QString& text) { return text.toStdString(); }

std::vector<std::string> ToStdList(const QStringList& texts) {
  std::vector<std::string> out;
  for (const QString& text : texts) out.push_back(FromQ(text));
  return out;
}

}  // namespace ostrane::console
