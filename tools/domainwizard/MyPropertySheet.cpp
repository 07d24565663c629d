/*
 * Owns the single DomainAnswers the pages share by reference. Pages 2 and 3 write it, and page 4
 * reads it together with the connection string. The pages are added in wizard order.
 */
#include "tools/domainwizard/MyPropertySheet.h"

#include <utility>

namespace ostrane::tools {

CMyPropertySheet::CMyPropertySheet(std::string connect, QWidget* parent)
    : CWizardSheet(parent),
      page1(new CMyPropertyPage1(this)),
      page2(new CMyPropertyPage2(answers_, this)),
      page3(new CMyPropertyPage3(answers_, this)),
      page4(new CMyPropertyPage4(answers_, std::move(connect), this)) {
  AddPage(page1);
  AddPage(page2);
  AddPage(page3);
  AddPage(page4);
}

}  // namespace ostrane::tools
