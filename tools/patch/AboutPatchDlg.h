#pragma once

#include <QDialog>

namespace ostrane::tools {

// "About Patch": the patch's version and icon.
class CAboutPatchDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutPatchDlg(QWidget* parent = nullptr);
};

}  // namespace ostrane::tools
