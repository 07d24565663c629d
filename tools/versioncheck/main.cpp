// nerrow: the version-check wizard.

#include "tools/common/ToolMain.h"
#include "tools/versioncheck/MyPropertySheet.h"

int main(int argc, char** argv) {
  // Passes the arguments and the name "Nerrow" to the shared tool runner for this sheet.
  return ostrane::tools::RunTool<ostrane::tools::nerrow::CMyPropertySheet>(argc, argv, "Nerrow");
}
