#pragma once

// One page of a tool's wizard (CWizardSheet). The page carries its own caption,
// which the sheet shows as its window title while the page is current. Edits
// added with AddEdit take at most 255 characters, the longest text a record
// column holds; a required edit keeps Next (or Finish) disabled while it is
// empty, re-checked on every change. OnWizardNext and OnWizardFinish decide
// whether the wizard may leave the page; false keeps it, and so does an
// exception, which is reported the way every slot's is.

#include <QString>
#include <QWizardPage>

#include <vector>

class QLabel;
class QLineEdit;
class QPixmap;
class QVBoxLayout;

namespace ostrane::tools {

class CAnimateCtrl;

class CWizardPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit CWizardPage(QString caption, QWidget* parent = nullptr);

  const QString& Caption() const { return caption_; }
  // The page's animation, or nullptr when it has none.
  CAnimateCtrl* Animation() const { return animation_; }

  // The sheet calls these as the page becomes current and as it stops being current:
  // the animation plays once from its first frame, and stops on leaving.
  virtual void OnSetActive();
  virtual void OnKillActive();

  bool isComplete() const override;
  bool validatePage() override;

 protected:
  // Next pressed on this page; false keeps the page.
  virtual bool OnWizardNext() { return true; }
  // Finish pressed on this page; false keeps the page.
  virtual bool OnWizardFinish() { return true; }

  QVBoxLayout& Layout() const { return *layout_; }
  QLabel* AddText(const QString& text);
  // A labelled edit; `required` ones must be non-empty before the wizard goes on.
  QLineEdit* AddEdit(const QString& label, bool required = true);
  // An edit placed by the caller that must be non-empty before the wizard goes on.
  void RequireNonEmpty(QLineEdit* edit);
  CAnimateCtrl* AddAnimation(std::vector<QPixmap> frames);

 private:
  QString caption_;
  QVBoxLayout* layout_;
  std::vector<QLineEdit*> required_;
  CAnimateCtrl* animation_ = nullptr;
};

// Longest text an edit of the tools takes: the record layer's column limit.
inline constexpr int kMaxEditLength = 255;

}  // namespace ostrane::tools
