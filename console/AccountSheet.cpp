/*
 * Base for the account editor sheets. The first show calls InitPages, which runs the subclass's
 * OnInitPages once and opens the first tab. OK asks the subclass's Collect for the values; a
 * refusal is shown and keeps the sheet open, otherwise the values are stored for Result().
 */
#include "console/AccountSheet.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QTabWidget>

namespace ostrane::console {

CAccountSheet::CAccountSheet(const QString& caption, QWidget* parent) : CModalSheet(caption, parent) {}

void CAccountSheet::InitPages() {
  if (initialised_) return;
  initialised_ = true;
  OnInitPages();
  Tabs().setCurrentIndex(0);
}

void CAccountSheet::showEvent(QShowEvent* event) {
  gui::GuardSlot([this] { InitPages(); });
  CModalSheet::showEvent(event);
}

bool CAccountSheet::OnOK() {
  AccountRows result;
  QString domainName;
  // The values are collected into a local first, so a refusal leaves the previous result_
  // untouched.
  if (auto refusal = Collect(result, domainName)) {
    gui::MessageBox(this, ToQ(*refusal), windowTitle(), gui::MB_ICONEXCLAMATION);
    return false;
  }
  result_ = std::move(result);
  domainName_ = domainName;
  return true;
}

}  // namespace ostrane::console
