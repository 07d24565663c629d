#pragma once

// The seam on real Qt widgets: QMessageBox, QFileDialog, QMenu::exec,
// QDesktopServices and QDialog::exec.

#include "platform/gui/Ui.h"

namespace ostrane::gui {

class QtUi final : public UiSeam {
 public:
  int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) override;
  void Beep(unsigned kind) override;
  std::optional<QString> ChooseFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& directory) override;
  int TrackPopupMenu(QMenu& menu, const QPoint& globalPos) override;
  bool OpenUrl(const QString& url) override;
  int RunModal(QDialog& dialog) override;
};

}  // namespace ostrane::gui
