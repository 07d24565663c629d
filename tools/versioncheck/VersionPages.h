#pragma once

// The version-check wizard's five pages, each with the wizards' animation. The
// one that works is the fourth, the version report of the programs installed
// in the wizard's directory; the choices of pages 2 and 3 are kept in their
// pages, and nothing acts on them.

#include "tools/common/TimedSteps.h"
#include "tools/common/WizardPage.h"

#include <QString>

#include <array>
#include <filesystem>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ostrane::tools::nerrow {

class CMyPropertyPage1 : public CWizardPage {
  Q_OBJECT
 public:
  explicit CMyPropertyPage1(QWidget* parent = nullptr);
};

// What to upgrade: the entire system, or the components checked (enabled only then).
class CMyPropertyPage2 : public CWizardPage {
  Q_OBJECT
 public:
  static constexpr int kComponents = 6;

  explicit CMyPropertyPage2(QWidget* parent = nullptr);
  void OnEntireSystem();
  void OnSelectedComponents();

  QRadioButton* entireSystem;
  QRadioButton* selectedComponents;
  std::array<QCheckBox*, kComponents> components{};
  // The check boxes' states, 0 or 1, in their order.
  std::array<int, kComponents> m_components{};

 private:
  void EnableComponents(bool enable);
};

// The directory of the installation; Browse picks another one, which nothing reads.
class CMyPropertyPage3 : public CWizardPage {
  Q_OBJECT
 public:
  CMyPropertyPage3(const std::filesystem::path& directory, QWidget* parent = nullptr);
  void OnBrowse();

  QLineEdit* currentDir;
  QPushButton* browse;
};

// Begin Check: one report line per program, a pause between them on a timer,
// so the wizard keeps answering while the report runs.
class CMyPropertyPage5 : public CWizardPage {
  Q_OBJECT
 public:
  // Lines with a progress step: four programs and the remote control.
  static constexpr int kSteppedLines = 5;

  // directory: where the programs are looked for.
  CMyPropertyPage5(std::filesystem::path directory, QWidget* parent = nullptr);
  void OnBeginCheck();
  bool Checking() const { return steps_ && steps_->Running(); }

  QPushButton* beginCheck;
  QProgressBar* progress;
  QListWidget* versions;

 private:
  void AddLine(const QString& line);

  std::filesystem::path directory_;
  std::unique_ptr<CTimedSteps> steps_;
};

class CMyPropertyPage4 : public CWizardPage {
  Q_OBJECT
 public:
  explicit CMyPropertyPage4(QWidget* parent = nullptr);
};

}  // namespace ostrane::tools::nerrow
