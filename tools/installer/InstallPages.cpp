/*
 * Builds the installer's eight wizard pages. Each constructor sets the caption for its step and
 * adds a prompt and its edit fields. Only three pages check anything on Next: the queue path, the
 * domain path, and whether the password matches its confirmation. The last page calls collect_ at
 * Finish and runs the progress dialog modally with those values and checkConnect_. It then closes
 * the wizard.
 */
#include "tools/installer/InstallPages.h"

#include "platform/gui/Ui.h"
#include "tools/common/AbsolutePath.h"
#include "tools/common/ToolArt.h"
#include "tools/installer/InstallProgressDialog.h"
#include "tools/installer/InstallValues.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace ostrane::tools {
namespace {

// With the default, StepCaption(3) puts "Install" and "( Step 3 of 8 )" into the fixed caption
// text.
QString StepCaption(int step, const char* install = "Install") {
  return QString("Corvane %1 Wizard ( Step %2 of 8 )").arg(install).arg(step);
}

}  // namespace

CInstallIntro::CInstallIntro(QWidget* parent) : CWizardPage(StepCaption(1), parent) {
  auto* picture = new QLabel(this);
  picture->setObjectName("picture");
  picture->setPixmap(InstallerPicture());
  Layout().addWidget(picture);
  AddText("Welcome to the Corvane installation. This wizard gives your mail server its first configuration: "
          "the server's host name and address, the name server, the queue directory, your first mail domain "
          "and the remote administration login. Press Next to begin.");
}

CHostInfo::CHostInfo(QWidget* parent) : CWizardPage(StepCaption(2), parent) {
  AddText("Enter the host name and the IP address of this mail server.");
  hostName = AddEdit("Host Name:");
  hostIp = AddEdit("Host IP Address:");
}

CDNSServer::CDNSServer(QWidget* parent) : CWizardPage(StepCaption(3), parent) {
  AddText("Enter the IP address of the name server the SMTP server asks for mail hosts.");
  nameServer = AddEdit("Name Server:");
}

CSystemQue::CSystemQue(QWidget* parent) : CWizardPage(StepCaption(4), parent) {
  AddText("Enter the directory that holds mail waiting to be relayed. It is made when it does not exist.");
  queueDir = AddEdit("QUE Path:");
}

// Next moves on only when RequireAbsolutePath returns true for the queue path field.
bool CSystemQue::OnWizardNext() { return RequireAbsolutePath(queueDir); }

CDomainName::CDomainName(QWidget* parent) : CWizardPage(StepCaption(5), parent) {
  AddText("Enter the name and the IP address of your first mail domain.");
  domainName = AddEdit("Domain Name:");
  domainIp = AddEdit("Domain IP Address:");
}

CDomainDir::CDomainDir(QWidget* parent) : CWizardPage(StepCaption(6), parent) {
  AddText("Enter the directory that holds the domain's mailboxes, and how many accounts it may have.");
  domainDir = AddEdit("Domain Path:");
  accounts = AddEdit("Number of Accounts:");
  AddText("( Zero if no limit )");
}

// The domain path gets the same check as the queue path. The account count is not checked here.
bool CDomainDir::OnWizardNext() { return RequireAbsolutePath(domainDir); }

// Step 7 passes its own word for the caption instead of the default.
CAdminInfo::CAdminInfo(QWidget* parent) : CWizardPage(StepCaption(7, "install"), parent) {
  AddText("Enter the login of the remote administrator.");
  adminName = AddEdit("Administrator Name:");
  password = AddEdit("Password:");
  password->setEchoMode(QLineEdit::Password);
  confirmation = AddEdit("Confirm Password:");
  confirmation->setEchoMode(QLineEdit::Password);
}

// Compared byte for byte: letter case counts.
bool CAdminInfo::OnWizardNext() {
  if (password->text().toStdString() == confirmation->text().toStdString()) return true;
  // The information box is shown; returning false then keeps this page so the password can be
  // typed again.
  gui::AfxMessageBox("Passwords do not match. Please ensure that the Password is properly confirmed.",
                     gui::MB_OK | gui::MB_ICONINFORMATION);
  return false;
}

CInstallEnd::CInstallEnd(Collect collect, std::string checkConnect, QWidget* parent)
    : CWizardPage(StepCaption(8), parent), collect_(std::move(collect)), checkConnect_(std::move(checkConnect)) {
  AddText("The wizard has what it needs. Press Finish to configure the server.");
}

bool CInstallEnd::OnWizardFinish() {
  // collect_ is called only now, so the dialog gets the values as they stand when Finish is
  // pressed.
  InstallProgressDialog progress(collect_(), checkConnect_, this);
  gui::Ui().RunModal(progress);
  // The wizard closes however the progress dialog ended.
  return true;
}

}  // namespace ostrane::tools
