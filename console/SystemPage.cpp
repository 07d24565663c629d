#include "console/SystemPage.h"

#include "console/ServerControl.h"

#include <QVBoxLayout>

namespace ostrane::console {

// The server rows exist from the start: the main window starts servers through
// them before the page is first shown.
System::System(CMailSheet& sheet) : CPropertyPage(sheet, "System"), servers_(new ServerControl(sheet, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(servers_);
  layout->addStretch();
}

void System::FillDomainList() {}

}  // namespace ostrane::console
