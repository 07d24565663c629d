// tovrel: the group-posting wizard.

#include "tools/common/ToolMain.h"
#include "tools/grouppost/PostSheet.h"

// The exit status is what RunTool returns for a CPostSheet.
int main(int argc, char** argv) { return ostrane::tools::RunTool<ostrane::tools::CPostSheet>(argc, argv, "Tovrel"); }
