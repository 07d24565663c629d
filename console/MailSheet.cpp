#include "console/MailSheet.h"

#include "console/AdministrationPage.h"
#include "console/CaptionBar.h"
#include "console/ConsoleArt.h"
#include "console/ConnectionPage.h"
#include "console/ConsoleDatabase.h"
#include "console/ConsoleMessages.h"
#include "console/EventLogPage.h"
#include "console/ServerControl.h"
#include "console/ShowWizards.h"
#include "console/StatisticsPage.h"
#include "console/SystemPage.h"
#include "console/UsersPage.h"
#include "platform/gui/QtWindowEndpoint.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/SplashWnd.h"
#include "platform/gui/SystemColors.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "serverhost/ServerMessages.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace ostrane::console {
namespace {

QString SessionIdText(WPARAM wParam) { return QString::number(static_cast<long>(wParam)); }

// lParam carries the address as inet_addr gives it: network byte order in memory.
QString DottedQuad(LPARAM lParam) {
  in_addr address{};
  address.s_addr = static_cast<std::uint32_t>(lParam);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return QString::fromLatin1(text);
}

// Deletes the first row whose first column is the session id.
void DeleteSessionRow(QTreeWidget& list, const QString& id) {
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->text(0) == id) {
      delete list.takeTopLevelItem(row);
      return;
    }
  }
}

}  // namespace

CMailSheet::CMailSheet(ConsoleOptions options, QWidget* parent)
    : QWidget(parent),
      m_Users(nullptr),
      m_Domains(nullptr),
      m_System(nullptr),
      m_QueryUsers(nullptr),
      m_DomainList(nullptr),
      m_Admin(nullptr),
      m_CreditCard(nullptr),
      m_Ports(nullptr),
      m_Groups(nullptr),
      m_EventLog(nullptr),
      options_(std::move(options)) {
  setWindowTitle(kConsoleWindowTitle);
  setWindowIcon(ConsoleIcon());
  // The window paints its own caption; the window manager draws none.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  caption_ = new CaptionBar(this);
  caption_->SetWizardsAction([this] { ShowWizards(); });
  tabs_ = new QTabWidget(this);
  system_ = new System(*this);
  administration_ = new Administration(*this);
  connection_ = new Connection(*this);
  users_ = new Users(*this);
  eventLog_ = new EventLog(*this);
  statistics_ = new Statistics(*this);
  for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{system_, administration_, connection_, users_,
                                                                   eventLog_, statistics_}) {
    tabs_->addTab(page, page->Caption());
  }
  connect(tabs_, &QTabWidget::currentChanged, this, gui::Guarded([this](int index) {
            if (index >= 0) Page(index).Activate();
          }));
  auto* layout = new QVBoxLayout(this);
  const int frameX = gui::GetSystemMetrics(gui::SM_CXDLGFRAME);
  const int frameY = gui::GetSystemMetrics(gui::SM_CYDLGFRAME);
  layout->setContentsMargins(frameX, frameY, frameX, frameY);
  layout->setSpacing(frameY);
  layout->addWidget(caption_);
  layout->addWidget(tabs_);

  endpoint_ = std::make_unique<gui::QtWindowEndpoint>(kConsoleWindowTitle);
  connect(endpoint_.get(), &gui::QtWindowEndpoint::messageReceived, this,
          gui::Guarded([this](unsigned message, WPARAM wParam, LPARAM lParam) {
            OnWindowMessage(message, wParam, lParam);
          }));

  failed_ = !OpenMemberRecordsets();
}

CMailSheet::~CMailSheet() {
  // The pages go first: their own record objects may use the shared connection
  // and the member record objects, which close below.
  delete tabs_;
  tabs_ = nullptr;
  system_ = nullptr;
  administration_ = nullptr;
  connection_ = nullptr;
  users_ = nullptr;
  eventLog_ = nullptr;
  statistics_ = nullptr;
  for (CRecordset* recordset : std::initializer_list<CRecordset*>{
           &m_Users, &m_Domains, &m_System, &m_QueryUsers, &m_DomainList, &m_Admin, &m_CreditCard, &m_Ports,
           &m_Groups, &m_EventLog}) {
    try {
      recordset->Close();
    } catch (const CDBException&) {
      // Closing at the end: nothing left to report it to.
    }
  }
  if (g_pDatabase == database_.get()) g_pDatabase = nullptr;
  database_.reset();
  if (trayIcon_ != nullptr) trayIcon_->hide();
}

bool CMailSheet::OpenMemberRecordsets() {
  try {
    for (CRecordset* recordset : std::initializer_list<CRecordset*>{
             &m_Users, &m_Domains, &m_System, &m_QueryUsers, &m_DomainList, &m_Admin, &m_CreditCard, &m_Ports,
             &m_Groups, &m_EventLog}) {
      recordset->m_strFilter.clear();
      if (recordset->IsOpen()) recordset->Close();
      recordset->Open();
    }
    return true;
  } catch (const CDBException& e) {
    gui::AfxMessageBox(QString::fromStdString(e.m_strError), gui::MB_ICONEXCLAMATION);
    return false;
  }
}

bool CMailSheet::OnInitDialog() {
  // Once the window is on screen, so that the splash centres over it.
  QTimer::singleShot(0, this, [this] { gui::ShowSplash(this); });
  try {
    database_ = std::make_unique<CDatabase>();
    database_->OpenEx(kConsoleConnect);
    g_pDatabase = database_.get();

    // Connection, Users and Event Log exist from the start; the others are built
    // when first shown.
    for (int index : {2, 3, 4, 0}) SetActivePage(index);

    m_System.m_strFilter.clear();
    m_System.Requery();
  } catch (const CDBException& e) {
    // The console cannot work without its database: the driver's text, then it ends.
    gui::AfxMessageBox(QString::fromStdString(e.m_strError), gui::MB_ICONEXCLAMATION);
    failed_ = true;
    return false;
  }
  if (!m_System.IsEOF() && m_System.m_Tray && TrayAvailable()) AddTrayIcon();
  StartServersMarkedForStartUp();
  system_->Servers().RefreshServerStatus();
  return true;
}

bool CMailSheet::TrayAvailable() const {
  return options_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void CMailSheet::AddTrayIcon() {
  trayIcon_ = new QSystemTrayIcon(windowIcon(), this);
  trayIcon_->setToolTip(kConsoleWindowTitle);
  connect(trayIcon_, &QSystemTrayIcon::activated, this,
          gui::Guarded([this](QSystemTrayIcon::ActivationReason reason) {
            // Only a double click restores; single clicks and the context menu do nothing.
            if (reason == QSystemTrayIcon::DoubleClick) RestoreFromTray();
          }));
  trayIcon_->show();
}

void CMailSheet::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
}

void CMailSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back from the tray or from being minimised: the page shown reads its values again.
  if (tabs_ != nullptr && tabs_->currentIndex() >= 0) {
    gui::GuardSlot([this] { Page(tabs_->currentIndex()).Activate(); });
  }
}

void CMailSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // In the tray, a minimised console leaves the task bar; without a tray icon it
  // stays, or nothing would bring it back.
  if (event->type() == QEvent::WindowStateChange && trayIcon_ != nullptr && isMinimized()) {
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
}

// In the order POP3, SMTP, remote administration, as the [System] row marks them.
void CMailSheet::StartServersMarkedForStartUp() {
  if (m_System.IsEOF()) return;
  ServerControl& servers = system_->Servers();
  if (m_System.m_AutoPOP3) servers.Start(ServerKind::Pop3);
  if (m_System.m_AutoSMTP) servers.Start(ServerKind::Smtp);
  if (m_System.m_AutoAdmin) servers.Start(ServerKind::Admin);
}

void CMailSheet::ShowWizards() {
  CShowWizards wizards(options_.executableDir, this);
  gui::Ui().RunModal(wizards);
}

CPropertyPage& CMailSheet::Page(int index) const { return static_cast<CPropertyPage&>(*tabs_->widget(index)); }

int CMailSheet::PageCount() const { return tabs_->count(); }

void CMailSheet::SetActivePage(int index) {
  if (tabs_->currentIndex() == index) {
    Page(index).Activate();
    return;
  }
  Page(index).EnsureCreated();
  tabs_->setCurrentIndex(index);  // the change activates it
}

int CMailSheet::ActivePageIndex() const { return tabs_->currentIndex(); }

void CMailSheet::ClearSmtpSessions() { connection_->SmtpSessions().clear(); }

void CMailSheet::ClearPop3Sessions() { connection_->Pop3Sessions().clear(); }

void CMailSheet::OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SMTP_SESSION_OPENED:
      OnSmtpSessionOpened(wParam, lParam);
      break;
    case WM_SMTP_SESSION_CLOSED:
      OnSmtpSessionClosed(wParam);
      break;
    case WM_POP3_SESSION_OPENED:
      OnPop3SessionOpened(wParam, lParam);
      break;
    case WM_POP3_SESSION_CLOSED:
      OnPop3SessionClosed(wParam);
      break;
    case WM_DOMAIN_LIST_CHANGED:
      OnDomainsChanged();
      break;
    case WM_CONSOLE_RAISE:
      emit raiseRequested();
      break;
    default:
      break;
  }
}

void CMailSheet::OnSmtpSessionOpened(WPARAM wParam, LPARAM lParam) {
  new QTreeWidgetItem(&connection_->SmtpSessions(), {SessionIdText(wParam), DottedQuad(lParam)});
}

void CMailSheet::OnSmtpSessionClosed(WPARAM wParam) {
  DeleteSessionRow(connection_->SmtpSessions(), SessionIdText(wParam));
}

void CMailSheet::OnPop3SessionOpened(WPARAM wParam, LPARAM lParam) {
  QTreeWidget& list = connection_->Pop3Sessions();
  const QString id = SessionIdText(wParam);
  if (lParam == -1) {
    new QTreeWidgetItem(&list, {id, "Connection"});
    return;
  }
  // After login: the account's name, or its number when no account has that ID.
  m_Users.m_strFilter = "ID = " + std::to_string(static_cast<long>(lParam));
  m_Users.Requery();
  const QString name =
      m_Users.IsEOF() ? QString::number(static_cast<long>(lParam)) : QString::fromStdString(m_Users.m_UserName);
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->text(0) == id) list.topLevelItem(row)->setText(1, name);
  }
}

void CMailSheet::OnPop3SessionClosed(WPARAM wParam) {
  DeleteSessionRow(connection_->Pop3Sessions(), SessionIdText(wParam));
}

void CMailSheet::OnDomainsChanged() {
  system_->FillDomainList();
  users_->RebuildTree();
}

}  // namespace ostrane::console
