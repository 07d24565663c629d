/*
 * Builds the eight pages in step order and adds them to the wizard. The last page gets a callback
 * that reads every page's edits into InstallValues when Finish calls it.
 */
#include "tools/installer/InstallSheet.h"

#include <QLineEdit>

#include <utility>

namespace ostrane::tools {
namespace {

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

CInstallSheet::CInstallSheet(std::string checkConnect, QWidget* parent)
    : CWizardSheet(parent),
      intro(new CInstallIntro(this)),
      hostInfo(new CHostInfo(this)),
      dnsServer(new CDNSServer(this)),
      systemQue(new CSystemQue(this)),
      domainName(new CDomainName(this)),
      domainDir(new CDomainDir(this)),
      adminInfo(new CAdminInfo(this)),
      installEnd(new CInstallEnd([this] { return Values(); }, std::move(checkConnect), this)) {
  for (CWizardPage* page : std::initializer_list<CWizardPage*>{intro, hostInfo, dnsServer, systemQue, domainName,
                                                                domainDir, adminInfo, installEnd}) {
    AddPage(page);
  }
}

InstallValues CInstallSheet::Values() const {
  // The brace order follows the field order of InstallValues, accounts first; the password
  // confirmation is not included.
  return {Text(domainDir->accounts), Text(domainDir->domainDir), Text(domainName->domainIp),
          Text(domainName->domainName), Text(systemQue->queueDir), Text(dnsServer->nameServer),
          Text(hostInfo->hostIp),    Text(hostInfo->hostName),   Text(adminInfo->adminName),
          Text(adminInfo->password)};
}

}  // namespace ostrane::tools
