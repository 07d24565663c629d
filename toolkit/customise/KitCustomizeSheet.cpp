/*
 * Runs the modeless Customize sheet: Open builds it with the toolbars and options pages, registers
 * it with the manager and puts the manager into customising mode. AddPage links the pages'
 * look-change signals in both directions. done undoes the manager state once and closes every
 * page, telling it whether the sheet was rejected.
 */
#include "toolkit/customise/KitCustomizeSheet.h"

#include "toolkit/customise/KitCustomizePages.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::toolkit {

KitCustomizeSheet* KitCustomizeSheet::Open(KitToolBarManager* manager) {
  // The sheet is parented to the frame and deletes itself when it closes.
  auto* sheet = new KitCustomizeSheet(manager, manager->Frame());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->AddPage(new KitToolBarsPage(manager));
  sheet->AddPage(new KitToolBarOptionsPage(manager));
  // The manager is set up before show, so the sheet is already its customisation dialog when it
  // appears.
  manager->SetCustomizeDialog(sheet);
  manager->EnterCustomizing();
  manager->SetCustomizeMode(true);
  sheet->show();
  return sheet;
}

KitCustomizeSheet::KitCustomizeSheet(KitToolBarManager* manager, QWidget* parent)
    : QDialog(parent), manager_(manager), tabs_(new QTabWidget) {
  setObjectName(QStringLiteral("customizeSheet"));
  setWindowTitle(QStringLiteral("Customize"));
  setModal(false);
  auto* buttons = new QDialogButtonBox;
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QStringLiteral("close"));
  // Finishes with kClosed rather than Rejected, so the pages apply their settings.
  connect(close, &QPushButton::clicked, this, [this] { done(kClosed); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void KitCustomizeSheet::AddPage(KitCustomizePage* page) {
  // Each new page is wired both ways to every earlier page, so all pairs hear each other and no
  // page hears itself.
  for (KitCustomizePage* other : std::as_const(pages_)) {
    connect(page, &KitCustomizePage::toolBarStyleChanging, other, &KitCustomizePage::OnToolBarStyleChanging);
    connect(other, &KitCustomizePage::toolBarStyleChanging, page, &KitCustomizePage::OnToolBarStyleChanging);
  }
  pages_.append(page);
  tabs_->addTab(page, page->windowTitle());
}

void KitCustomizeSheet::done(int result) {
  // done can run more than once; finished_ makes the cleanup happen only once.
  if (!finished_) {
    finished_ = true;
    if (KitToolBarManager* manager = manager_) {
      manager->LeaveCustomizing();
      manager->SetCustomizeMode(false);
      // The dialog slot is cleared only if it still points at this sheet.
      if (manager->CustomizeDialog() == this) manager->SetCustomizeDialog(nullptr);
    }
    // Only Rejected, from Escape or closing the window, counts as cancelled.
    for (KitCustomizePage* page : std::as_const(pages_)) page->Close(result == QDialog::Rejected);
  }
  QDialog::done(result);
}

}  // namespace ostrane::toolkit
