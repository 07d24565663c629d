#include "platform/gui/SlotGuard.h"

#include "platform/gui/Ui.h"
#include "records/DBException.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>

namespace ostrane::gui {

void ReportEscapedException() noexcept {
  try {
    try {
      throw;
    } catch (const CDBException& e) {
      AfxMessageBox(QString::fromStdString(e.m_strError), MB_ICONEXCLAMATION);
    } catch (const std::exception& e) {
      AfxMessageBox(QString::fromStdString(e.what()), MB_ICONSTOP);
    } catch (...) {
      AfxMessageBox(QStringLiteral("An unexpected error occurred."), MB_ICONSTOP);
    }
  } catch (...) {
    // Showing the error failed as well: keep the program alive and say so on stderr.
    std::fputs("an error could not be shown\n", stderr);
  }
}

}  // namespace ostrane::gui
