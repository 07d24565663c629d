// kestrin: the installation wizard.

#include "tools/common/ToolMain.h"
#include "tools/installer/InstallSheet.h"

// Runs the installation sheet as the tool "Kestrin", handing RunTool the command line.
int main(int argc, char** argv) {
  return ostrane::tools::RunTool<ostrane::tools::CInstallSheet>(argc, argv, "Kestrin");
}
