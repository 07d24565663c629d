// ostrane-patch: the database patch, named so that it never shadows the
// system's own patch program.

#include "tools/common/ToolMain.h"
#include "tools/patch/PatchDlg.h"

int main(int argc, char** argv) { return ostrane::tools::RunTool<ostrane::tools::CPatchDlg>(argc, argv, "Patch"); }
