#include "platform/gui/QtUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <utility>
#include <vector>

namespace ostrane::gui {
namespace {

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The buttons of a flag set, each with the answer it gives, in display order.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

// The window a box or file dialog belongs to. Never the splash: it deletes
// itself (and so its children) on the first key press or when its time is up,
// which would destroy a box still waiting in exec() under the caller's feet.
// Its own parent, the main window, takes the box instead.
QWidget* DialogParent(QWidget* parent) {
  if (!parent) return parent;
  QWidget* window = parent->window();
  if (window->windowType() == Qt::SplashScreen) return window->parentWidget();
  return parent;
}

}  // namespace

int QtUi::MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) {
  QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, DialogParent(parent));
  const auto buttons = ButtonsOf(flags);
  for (const auto& [button, answer] : buttons) box.addButton(button);
  const std::size_t defaultIndex = ((flags & MB_DEFMASK) >> 8) < buttons.size() ? (flags & MB_DEFMASK) >> 8 : 0;
  box.setDefaultButton(buttons[defaultIndex].first);
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& [button, answer] : buttons) {
    if (button == pressed) return answer;
  }
  // Closed by Escape or the window's close button.
  return buttons.size() == 1 ? IDOK : IDCANCEL;
}

void QtUi::Beep(unsigned) { QApplication::beep(); }

std::optional<QString> QtUi::ChooseFile(QWidget* parent, const FileRequest& request) {
  QFileDialog dialog(DialogParent(parent), request.title, request.directory, request.filter);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

std::optional<QString> QtUi::ChooseFolder(QWidget* parent, const QString& title, const QString& directory) {
  QString chosen = QFileDialog::getExistingDirectory(DialogParent(parent), title, directory);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

int QtUi::TrackPopupMenu(QMenu& menu, const QPoint& globalPos) { return MenuCommandOf(menu.exec(globalPos)); }

bool QtUi::OpenUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

int QtUi::RunModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

}  // namespace ostrane::gui
