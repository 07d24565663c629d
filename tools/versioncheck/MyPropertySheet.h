#pragma once

// The version-check wizard: five pages whose working one lists the versions
// of the suite's programs installed beside the wizard.

#include "tools/common/WizardSheet.h"
#include "tools/versioncheck/VersionPages.h"

#include <filesystem>

namespace ostrane::tools::nerrow {

class CMyPropertySheet : public CWizardSheet {
  Q_OBJECT

 public:
  // directory: the wizard's own directory, where the programs are looked for.
  explicit CMyPropertySheet(const std::filesystem::path& directory = DefaultDirectory(), QWidget* parent = nullptr);

  static std::filesystem::path DefaultDirectory();

  CMyPropertyPage1* page1;
  CMyPropertyPage2* page2;
  CMyPropertyPage3* page3;
  CMyPropertyPage5* page5;  // shown fourth
  CMyPropertyPage4* page4;  // shown fifth
};

}  // namespace ostrane::tools::nerrow
