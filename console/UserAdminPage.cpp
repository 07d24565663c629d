/*
 * Builds the "Admin" page of the user editor: a remote-admin check box and a sorted list of
 * administered domains, which an editable domain chooser fills through the Add and Remove buttons.
 * OnInitDialog fills the chooser with every domain. When an existing account is being edited, it
 * also sets the check box and the list from that account's stored admin rights. OnOK copies both
 * values into the result and refuses any listed name that is not a known domain. The chooser is
 * editable and never inserts typed text, so a typed name can reach the list and is first checked
 * at OK.
 */
#include "console/UserAdminPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/SqlText.h"
#include "records/AdminList.h"
#include "records/Domains.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::console {

UserAdmin::UserAdmin(QWidget* parent) : QWidget(parent) {
  auto* warning = new QLabel(
      "Warning: The following options allow for remote administration of domains for the Corvane server. This "
      "allows for creation/deletion of accounts which could be misused if not properly maintained. Please use with "
      "caution.");
  warning->setWordWrap(true);
  remoteAdmin = new QCheckBox("Allow User Remote Admin Access");
  remoteAdmin->setObjectName("RemoteAdmin");
  chooser = new QComboBox;
  chooser->setObjectName("AdminDomainChooser");
  // Editable so that a domain name can be typed as well as picked.
  chooser->setEditable(true);
  // NoInsert keeps typed text out of the chooser's own items, so only the list on the right ever
  // gains it.
  chooser->setInsertPolicy(QComboBox::NoInsert);
  add = MakeButton("Add >>", "AddAdminDomain");
  remove = MakeButton("<< Remove", "RemoveAdminDomain");
  // The list sorts itself, so names appear in order whatever order they are added in, both here
  // and in OnInitDialog.
  adminDomains = MakeSortedList("AdminDomains");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(chooser);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  auto* row = new QHBoxLayout;
  row->addLayout(buttons);
  row->addWidget(adminDomains);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(warning);
  layout->addWidget(remoteAdmin);
  layout->addLayout(row);
  connect(add, &QPushButton::clicked, this, gui::Guarded([this] { OnAddDomain(); }));
  connect(remove, &QPushButton::clicked, this, gui::Guarded([this] { OnRemoveDomain(); }));
}

void UserAdmin::OnInitDialog(const AccountEditorInput& input) {
  try {
    if (input.Editing()) {
      // A missing account leaves the check box and the list at their defaults, but the chooser
      // below is still filled.
      if (auto account = LoadAccount(input.m_strID)) {
        remoteAdmin->setChecked(account->m_RemoteAdmin);
        // Each admin-right row names one domain by ID. Each domain is looked up on its own, and a
        // right whose domain row no longer exists adds nothing to the list.
        AdminList rights(g_pDatabase);
        rights.m_strFilter = FormatFilter("UserID = %ld", account->m_ID);
        rights.Open();
        for (; !rights.IsEOF(); rights.MoveNext()) {
          CDomains domain(g_pDatabase, {"ID", "Name"});
          domain.m_strFilter = FormatFilter("ID = %ld", rights.m_DomainID);
          domain.Open();
          if (!domain.IsEOF()) adminDomains->addItem(ToQ(domain.m_Name));
        }
      }
    }
    // An empty or non-numeric domain ID converts to 0, so no name is preselected unless some
    // domain has ID 0.
    const long wanted = input.m_strDomainID.trimmed().toLong();
    CDomains domains(g_pDatabase, {"ID", "Name"});
    domains.Open();
    QStringList names;
    QString selected;
    for (; !domains.IsEOF(); domains.MoveNext()) {
      names << ToQ(domains.m_Name);
      // The name is kept rather than its position, because the list is sorted afterwards and
      // positions change.
      if (domains.m_ID == wanted) selected = names.back();
    }
    names.sort(Qt::CaseInsensitive);
    chooser->addItems(names);
    // With no wanted domain, index 0 picks the first sorted name. A name that findText cannot find
    // gives -1, which means no selection.
    const int index = selected.isEmpty() ? 0 : chooser->findText(selected, Qt::MatchExactly);
    // An empty chooser always gets -1, so no stale index is set.
    chooser->setCurrentIndex(chooser->count() > 0 ? index : -1);
  } catch (const CDBException& e) {
    // A database error stops filling at that point and keeps whatever was already added.
    ShowInitError(this, e);
  }
}

std::optional<std::string> UserAdmin::OnOK(AccountRows& result) const {
  // Both values are written into result before the check, so they are there even when a refusal
  // text is returned.
  result.fields.remoteAdmin = remoteAdmin->isChecked();
  result.adminDomains = ToStdList(ListTexts(*adminDomains));
  try {
    // The first listed name that is not a known domain refuses the whole page with a text that
    // names it.
    if (auto unknown = FirstUnknownDomain(*g_pDatabase, result.adminDomains)) {
      return UnknownAdminDomainText(*unknown);
    }
  } catch (const CDBException& e) {
    // A database error during the check is handed back as the refusal text itself.
    return e.m_strError;
  }
  return std::nullopt;
}

void UserAdmin::OnAddDomain() {
  // Trimmed, so surrounding spaces can neither add an entry nor make a second copy of a name
  // already listed.
  const QString name = chooser->currentText().trimmed();
  if (name.isEmpty()) return;
  // A name already in the list is refused with a message and not added again.
  if (ListHoldsExactly(*adminDomains, name)) {
    gui::MessageBox(this, "Duplicate domain found in table. This user is already administering this domain.",
                    "Duplicate Domain", gui::MB_ICONINFORMATION);
    return;
  }
  adminDomains->addItem(name);
}

void UserAdmin::OnRemoveDomain() {
  // Beeps when RemoveSelectedLine reports that nothing was removed.
  if (!RemoveSelectedLine(*adminDomains)) gui::MessageBeep(gui::MB_OK);
}


}  // namespace ostrane::console
