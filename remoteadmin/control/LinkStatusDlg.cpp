/*
 * Builds a non-modal status window holding a word-wrapped label and a Cancel button, lets callers
 * replace or read the label's text, and centres the window on the primary screen before it is
 * shown.
 */
#include "remoteadmin/control/LinkStatusDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrane::falkrin {

CLinkStatusDlg::CLinkStatusDlg(QWidget* parent) : QDialog(parent), text_(new QLabel(tr("Attempting connect...."), this)) {
  setWindowTitle(tr("Logging on..."));
  setModal(false);
  text_->setObjectName("status");
  text_->setMinimumWidth(320);
  text_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  // Cancel goes through the overridden reject, so the button and Escape share one path that only
  // emits cancelRequested.
  connect(buttons, &QDialogButtonBox::rejected, this, &CLinkStatusDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
}

void CLinkStatusDlg::SetText(const QString& text) { text_->setText(text); }

QString CLinkStatusDlg::Text() const { return text_->text(); }

void CLinkStatusDlg::ShowCentred() {
  // adjustSize comes first so rect() has the final size. For example, an available centre of
  // (960,520) and a rect centre of (170,60) move the window to (790,460).
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // With no primary screen, the window is shown without being moved.
  show();
}

void CLinkStatusDlg::reject() { emit cancelRequested(); }

}  // namespace ostrane::falkrin
