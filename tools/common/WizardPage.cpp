/*
 * Base page of the tools' wizards. It holds the caption, a vertical layout that the Add helpers
 * fill, and the required edits that isComplete checks. It can also hold one animation, which
 * OnSetActive plays and OnKillActive stops. validatePage routes Next or Finish to the matching
 * overridable handler under GuardSlot.
 */
#include "tools/common/WizardPage.h"

#include "platform/gui/SlotGuard.h"
#include "tools/common/AnimateCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ostrane::tools {

CWizardPage::CWizardPage(QString caption, QWidget* parent)
    : QWizardPage(parent), caption_(std::move(caption)), layout_(new QVBoxLayout(this)) {}

void CWizardPage::OnSetActive() {
  if (animation_) animation_->Play();
}

void CWizardPage::OnKillActive() {
  if (animation_) animation_->Stop();
}

bool CWizardPage::isComplete() const {
  // With no required edits the page is complete; a single empty one makes it incomplete.
  return std::none_of(required_.begin(), required_.end(), [](const QLineEdit* e) { return e->text().isEmpty(); });
}

bool CWizardPage::validatePage() {
  // QWizard's nextId() of -1 means no page follows, so the press counts as Finish.
  const bool finishing = isFinalPage() || nextId() == -1;
  bool leave = false;
  // If the handler throws, GuardSlot reports it and leave stays false, so QWizard keeps the page.
  gui::GuardSlot([&] { leave = finishing ? OnWizardFinish() : OnWizardNext(); });
  return leave;
}

QLabel* CWizardPage::AddText(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  layout_->addWidget(label);
  return label;
}

QLineEdit* CWizardPage::AddEdit(const QString& label, bool required) {
  if (!label.isEmpty()) layout_->addWidget(new QLabel(label, this));
  auto* edit = new QLineEdit(this);
  edit->setMaxLength(kMaxEditLength);
  layout_->addWidget(edit);
  // The length limit set above is set again in RequireNonEmpty, which also serves edits created
  // elsewhere.
  if (required) RequireNonEmpty(edit);
  return edit;
}

void CWizardPage::RequireNonEmpty(QLineEdit* edit) {
  edit->setMaxLength(kMaxEditLength);
  required_.push_back(edit);
  // completeChanged makes QWizard ask isComplete again after every edit, enabling or disabling
  // Next.
  connect(edit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
}

CAnimateCtrl* CWizardPage::AddAnimation(std::vector<QPixmap> frames) {
  animation_ = new CAnimateCtrl(std::move(frames), this);
  layout_->addWidget(animation_, 0, Qt::AlignHCenter);
  return animation_;
}

}  // namespace ostrane::tools
