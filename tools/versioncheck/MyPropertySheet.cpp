/*
 * Builds the version-check wizard. It creates five pages with the sheet as their parent and adds
 * them in the order they are shown, page5 fourth and page4 last. Pages 3 and 5 receive the
 * directory.
 */
#include "tools/versioncheck/MyPropertySheet.h"

#include "platform/base/Paths.h"

namespace ostrane::tools::nerrow {

std::filesystem::path CMyPropertySheet::DefaultDirectory() { return ExecutableDir(); }

CMyPropertySheet::CMyPropertySheet(const std::filesystem::path& directory, QWidget* parent)
    : CWizardSheet(parent),
      page1(new CMyPropertyPage1(this)),
      page2(new CMyPropertyPage2(this)),
      page3(new CMyPropertyPage3(directory, this)),
      page5(new CMyPropertyPage5(directory, this)),
      page4(new CMyPropertyPage4(this)) {
  AddPage(page1);
  AddPage(page2);
  AddPage(page3);
  AddPage(page5);
  AddPage(page4);
}

}  // namespace ostrane::tools::nerrow
