#include "console/ConnectionPage.h"

#include "console/ConsoleArt.h"
#include "console/ConsoleDatabase.h"
#include "console/MailSheet.h"
#include "console/SingleRow.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace ostrane::console {
namespace {

constexpr char kSaved[] =
    "Ports and Resolver Info saved. These will take affect the next time the Mail services load up.";
constexpr const char* kPortLabels[] = {"SMTP:", "POP3:", "Password:", "Admin:"};

QTreeWidget* MakeSessionList(const QString& secondColumn, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setColumnCount(2);
  list->setHeaderLabels({"Thread", secondColumn});
  list->setColumnWidth(0, 50);
  list->setColumnWidth(1, 125);
  return list;
}

QGroupBox* SessionGroup(const QString& title, QTreeWidget* list, const QString& killText, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(list);
  // The servers take no request to end a session from the console: the button does nothing.
  layout->addWidget(new QPushButton(killText, group), 0, Qt::AlignRight);
  return group;
}

int PortIndexOf(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (QString::fromStdString(name).compare(Connection::kPortNames[i], Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

// The session lists exist from the page's construction, so that notifications
// arriving before the page was shown are kept.
Connection::Connection(CMailSheet& sheet)
    : CPropertyPage(sheet, "Connection"),
      smtpSessions_(MakeSessionList("IP Address", this)),
      pop3Sessions_(MakeSessionList("UserName", this)) {
  auto* layout = new QVBoxLayout(this);
  auto* sessions = new QHBoxLayout;
  sessions->addWidget(SessionGroup("SMTP Server", smtpSessions_, "Kill SMTP Session", this));
  sessions->addWidget(SessionGroup("POP3 Server", pop3Sessions_, "Kill POP3 Session", this));
  layout->addLayout(sessions);
}

void Connection::OnInitDialog() {
  auto* group = new QGroupBox("Ports", this);
  auto* form = new QFormLayout(group);
  for (int i = 0; i < 4; ++i) {
    ports_[i] = new QLineEdit(group);
    ports_[i]->setObjectName(QString(kPortNames[i]).toLower() + "Port");
    form->addRow(kPortLabels[i], ports_[i]);
  }
  auto* note = new QLabel(
      "The POP3 server listens on port 110 and the remote administration server on port 998, "
      "whatever is stored here.",
      group);
  note->setWordWrap(true);
  form->addRow(note);
  disableReverseLookup_ = new QCheckBox("Disable Reverse Resolution on Host Name Lookups", this);
  save_ = MakePictureButton(ButtonArt::Save, "Save the ports and the resolver switch", this);
  connect(save_, &QPushButton::clicked, this, gui::Guarded([this] { OnSave(); }));
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->addWidget(group);
  layout->addWidget(disableReverseLookup_);
  layout->addWidget(save_, 0, Qt::AlignRight);

  for (QLineEdit* port : ports_) shown_.Add(*port);
  shown_.Add(*disableReverseLookup_);
  ReadStoredValues();
}

void Connection::OnSetActive() { gui::GuardSlot([this] { ReadStoredValues(); }); }

void Connection::ReadStoredValues() {
  // Each field shows the first row of its name; a name without a row shows nothing.
  std::vector<QVariant> stored(4, QVariant(QString()));
  CPortSettings& ports = Sheet().m_Ports;
  ports.m_strFilter.clear();
  ports.Requery();
  std::array<bool, 4> found{};
  for (; !ports.IsEOF(); ports.MoveNext()) {
    const int index = PortIndexOf(ports.m_Name);
    if (index < 0 || found[index]) continue;
    found[index] = true;
    stored[index] = QString::number(ports.m_Num);
  }
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  system.Requery();
  stored.emplace_back(!system.IsEOF() && system.m_DisableReverseLookup);
  shown_.Read(stored);
}

std::optional<long> Connection::ParsePort(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 5) return std::nullopt;
  for (QChar c : trimmed) {
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  }
  const long port = trimmed.toLong();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

void Connection::OnSave() {
  // Only the fields changed since the page read them are checked and written,
  // so values stored meanwhile by another program stay. A changed field must
  // hold a port number; one that was left as read is not looked at.
  std::array<std::optional<long>, 4> values{};
  for (int i = 0; i < 4; ++i) {
    if (!shown_.Changed(i)) continue;
    const QString text = ports_[i]->text();
    values[i] = ParsePort(text);
    if (!values[i]) {
      gui::AfxMessageBox(QString("\"%1\" is not a port number for %2. Port numbers run from 1 to 65535. "
                                 "Nothing was saved.")
                             .arg(text, kPortNames[i]),
                         gui::MB_ICONEXCLAMATION);
      ports_[i]->setFocus();
      return;
    }
  }

  // The first row of each name is the one shown and the one written; a name
  // without a row gets one.
  bool written = false;
  CPortSettings& ports = Sheet().m_Ports;
  ports.m_strFilter.clear();
  ports.Requery();
  std::array<bool, 4> hasRow{};
  for (; !ports.IsEOF(); ports.MoveNext()) {
    const int index = PortIndexOf(ports.m_Name);
    if (index < 0 || hasRow[index]) continue;
    hasRow[index] = true;
    if (!values[index]) continue;
    ports.Edit();
    ports.m_Num = *values[index];
    written |= ports.Update();
  }
  for (int i = 0; i < 4; ++i) {
    if (hasRow[i] || !values[i]) continue;
    ports.AddNew();
    ports.m_Name = kPortNames[i];
    ports.m_Num = *values[i];
    written |= ports.Update();
  }

  // Only the switch is written, so other columns changed meanwhile by another
  // page or program keep their values. A missing row is added, with the switch
  // and the other columns' defaults.
  OsMailProps& system = Sheet().m_System;
  const bool added = RequerySingleRow(system, g_pDatabase);
  if (added || shown_.Changed(kDisableReverseLookupField)) {
    system.Edit();
    system.m_DisableReverseLookup = disableReverseLookup_->isChecked();
    written |= system.Update() || added;
  }
  ReadStoredValues();
  gui::AfxMessageBox(written ? kSaved : kNothingChangedText, gui::MB_ICONINFORMATION);
}

}  // namespace ostrane::console
