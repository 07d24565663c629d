// lumbrec: the domain wizard.

#include "tools/common/ToolMain.h"
#include "tools/domainwizard/MyPropertySheet.h"

int main(int argc, char** argv) {
  // Hands the arguments, the sheet type and the name "Lumbrec" to RunTool, whose result is the
  // exit status.
  return ostrane::tools::RunTool<ostrane::tools::CMyPropertySheet>(argc, argv, "Lumbrec");
}
