#pragma once

// The installation wizard: eight steps that collect a first configuration and,
// on Finish, write it (see InstallProgressDialog).

#include "tools/common/WizardSheet.h"
#include "tools/installer/InstallPages.h"
#include "tools/installer/InstallProgressDialog.h"
#include "tools/installer/InstallValues.h"

#include <string>

namespace ostrane::tools {

class CInstallSheet : public CWizardSheet {
  Q_OBJECT

 public:
  // checkConnect: the connect string that proves the data source exists.
  explicit CInstallSheet(std::string checkConnect = InstallProgressDialog::kCheckConnect, QWidget* parent = nullptr);

  // The pages' texts as typed.
  InstallValues Values() const;

  CInstallIntro* intro;
  CHostInfo* hostInfo;
  CDNSServer* dnsServer;
  CSystemQue* systemQue;
  CDomainName* domainName;
  CDomainDir* domainDir;
  CAdminInfo* adminInfo;
  CInstallEnd* installEnd;
};

}  // namespace ostrane::tools
