/*
 * Builds the small About box opened from the patch dialog's context menu: an icon and a version
 * line above a single OK button.
 */
#include "tools/patch/AboutPatchDlg.h"

#include "tools/common/ToolArt.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostrane::tools {

CAboutPatchDlg::CAboutPatchDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Patch");
  auto* icon = new QLabel(this);
  icon->setPixmap(PatchIcon().pixmap(32, 32));
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(new QLabel("Patch Version 1.9", this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // OK is the only way out; the context-menu test reads the version text from this dialog's QLabel
  // children.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace ostrane::tools
