/*
 * Shows four icon items and acts on a double-clicked one by its text: two open a web address, and
 * two start a program from the directory given at construction, with a stop message when it cannot
 * start.
 */
#include "console/ShowWizards.h"

#include "console/ConsoleArt.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "platform/ipc/Service.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

// The order pairs each text with its icon and with its branch in OnDoubleClick, which matches on
// these same strings.
constexpr const char* kItems[] = {"Go to our Website", "Domain Wizard", "Online Help", "Post Wizard"};

}  // namespace

CShowWizards::CShowWizards(std::filesystem::path programDir, QWidget* parent)
    : QDialog(parent), programDir_(std::move(programDir)), list_(new QListWidget(this)) {
  setWindowTitle("Vyn Wizards");
  list_->setObjectName("wizards");
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(32, 32));
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  // Icons are numbered from 1, so item i takes image i + 1.
  for (int i = 0; i < 4; ++i) new QListWidgetItem(QIcon(WizardImage(i + 1)), kItems[i], list_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemDoubleClicked, this, gui::Guarded([this] { OnDoubleClick(); }));
}

void CShowWizards::OnDoubleClick() {
  const QListWidgetItem* item = list_->currentItem();
  // With no current item, nothing happens.
  if (item == nullptr) return;
  const QString text = item->text();
  if (text == kItems[0]) {
    gui::Ui().OpenUrl(kWebsiteUrl);
  } else if (text == kItems[1]) {
    StartWizard("lumbrec", "Could not spawn Domain Wizard");
  } else if (text == kItems[2]) {
    gui::Ui().OpenUrl(kOnlineHelpUrl);
  } else if (text == kItems[3]) {
    StartWizard("tovrel", "Could not spawn Post Wizard");
  }
}

void CShowWizards::StartWizard(const char* program, const char* failure) {
  // A result of 0 counts as a failed start.
  if (StartProgram(programDir_ / program) == 0) gui::AfxMessageBox(failure, gui::MB_ICONSTOP);
}

}  // namespace ostrane::console
