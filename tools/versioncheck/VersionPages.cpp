/*
 * Builds the five pages of the version-check wizard, each opening with the shared mail-flight
 * animation. Page 2 copies its check boxes' states into an int array and enables the boxes only
 * while its second radio button is chosen. Page 3 shows the directory and offers a folder chooser.
 * The fourth page shown, CMyPropertyPage5, runs the report as timed steps over kReportLines and
 * ends with the documentation line.
 */
#include "tools/versioncheck/VersionPages.h"

#include "platform/gui/ComponentVersion.h"
#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "tools/common/ToolArt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace ostrane::tools::nerrow {
namespace {

using gui::Guarded;

// The number is the page's position on screen, so CMyPropertyPage5 passes 4 and CMyPropertyPage4
// passes 5.
QString PageCaption(int page) { return QString("Vyn Upgrade Wizard (Page %1 of 5)").arg(page); }

// The report's lines, in order; each text is used exactly as it stands.
constexpr gui::ReportComponent kReportLines[CMyPropertyPage5::kSteppedLines] = {
    {"vyn", "Vyn: Local Admin Tool - v", "Vyn : Local Admin Tool - Not Installed."},
    {"corvane", "Corvane : SMTP Server - v", "Corvane : SMTP Server - Not Installed."},
    {"sellivo", "Sellivo : POP3 Server - v", "Sellivo : POP3 Server - Not Installed"},
    {nullptr, "", "Falkrin : Java Admin - Not Installed"},
    {"nerrow", "Wizards : App Wizards - v", "Wizards : App Wizards - Not Installed"},
};
// The report adds this line last as it stands, with no lookup and no progress step.
constexpr char kDocumentationLine[] = "Docs : Documentation - Not Installed";

// Labels for the six check boxes, in the same order as components and m_components.
constexpr const char* kComponentNames[CMyPropertyPage2::kComponents] = {
    "Vyn - Local Admin Tool", "Corvane - SMTP Server", "Sellivo - POP3 Server",
    "Falkrin - Java Tool",    "Wizards",               "Documentation"};

}  // namespace

CMyPropertyPage1::CMyPropertyPage1(QWidget* parent) : CWizardPage(PageCaption(1), parent) {
  AddAnimation(MailFlightFrames());
  AddText("This wizard lists the versions of the Vyn mail server's programs installed in the wizard's own "
          "directory.");
}

CMyPropertyPage2::CMyPropertyPage2(QWidget* parent) : CWizardPage(PageCaption(2), parent) {
  AddAnimation(MailFlightFrames());
  // Both radio buttons share this parent, so Qt's auto-exclusivity unchecks one when the other is
  // clicked, as the test checks.
  entireSystem = new QRadioButton("Upgrade Entire System", this);
  selectedComponents = new QRadioButton("Upgrade Selected Components", this);
  Layout().addWidget(entireSystem);
  Layout().addWidget(selectedComponents);
  for (int i = 0; i < kComponents; ++i) {
    QCheckBox* box = components[i] = new QCheckBox(kComponentNames[i], this);
    Layout().addWidget(box);
    // i is captured by value, so each box writes 1 or 0 into its own slot on every toggle.
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { m_components[i] = on ? 1 : 0; });
  }
  connect(entireSystem, &QRadioButton::clicked, this, Guarded([this] { OnEntireSystem(); }));
  connect(selectedComponents, &QRadioButton::clicked, this, Guarded([this] { OnSelectedComponents(); }));
  // The page starts in entire-system mode with every box disabled, the same state OnEntireSystem
  // sets.
  entireSystem->setChecked(true);
  EnableComponents(false);
}

void CMyPropertyPage2::OnEntireSystem() {
  entireSystem->setChecked(true);
  EnableComponents(false);
}

void CMyPropertyPage2::OnSelectedComponents() {
  selectedComponents->setChecked(true);
  EnableComponents(true);
}

void CMyPropertyPage2::EnableComponents(bool enable) {
  // Only the enabled state changes; checked states and m_components keep their values.
  for (QCheckBox* box : components) box->setEnabled(enable);
}

CMyPropertyPage3::CMyPropertyPage3(const std::filesystem::path& directory, QWidget* parent)
    : CWizardPage(PageCaption(3), parent) {
  AddAnimation(MailFlightFrames());
  currentDir = AddEdit("Current Dir", false);
  // Appending an empty path element adds a trailing separator, so "/tmp/x" is shown as "/tmp/x/".
  currentDir->setText(QString::fromStdString((directory / "").string()));
  browse = new QPushButton("Browse", this);
  Layout().addWidget(browse);
  connect(browse, &QPushButton::clicked, this, Guarded([this] { OnBrowse(); }));
}

void CMyPropertyPage3::OnBrowse() {
  // The chooser opens at the field's current text; when it returns no folder, the field is left as
  // it was.
  if (auto folder = gui::Ui().ChooseFolder(this, "Select your Vyn directory", currentDir->text())) {
    currentDir->setText(*folder);
    // Moves the cursor to the end without selecting, so a long path shows its last part.
    currentDir->end(false);
  }
}

CMyPropertyPage5::CMyPropertyPage5(std::filesystem::path directory, QWidget* parent)
    : CWizardPage(PageCaption(4), parent), directory_(std::move(directory)) {
  AddAnimation(MailFlightFrames());
  beginCheck = new QPushButton("Begin Check", this);
  progress = new QProgressBar(this);
  // The bar is set to 1 at the start and each of the five stepped lines adds one, so a full run
  // ends at 6, the top of the range.
  progress->setRange(0, kSteppedLines + 1);
  progress->setValue(0);
  versions = new QListWidget(this);
  auto* row = new QHBoxLayout;
  row->addWidget(beginCheck);
  row->addWidget(progress);
  Layout().addLayout(row);
  Layout().addWidget(new QLabel("Versions", this));
  Layout().addWidget(versions);
  connect(beginCheck, &QPushButton::clicked, this, Guarded([this] { OnBeginCheck(); }));
}

// Each program's line is added (after the version reader's box when it has no
// version), the bar steps, and the next line follows a pause later; the
// documentation line ends the report without a step.
void CMyPropertyPage5::OnBeginCheck() {
  // A press while steps are running is ignored, so a running steps_ is never replaced.
  if (Checking()) return;
  // Each run clears the previous report, so the list holds a single report.
  versions->clear();
  progress->setValue(1);
  beginCheck->setEnabled(false);
  // Assigning a new CTimedSteps destroys the previous one, which is finished by this point.
  steps_ = std::make_unique<CTimedSteps>(this);
  const auto pause = gui::CurrentDurations().reportStep;
  for (int i = 0; i < kSteppedLines; ++i) {
    // The first line comes with no delay and each later one after a pause; the step reads
    // kReportLines[i] through its own copy of i.
    steps_->Then(i == 0 ? std::chrono::milliseconds(0) : pause, [this, i] {
      // In the tests, a named program that is missing shows a message box before its line appears,
      // and the entry with no name gives its missing text with no box.
      AddLine(gui::DescribeComponent(directory_, kReportLines[i]));
      progress->setValue(progress->value() + 1);
      return true;
    });
  }
  // One more pause, then the documentation line, without a step, so the bar stays at 6.
  steps_->Then(pause, [this] {
    AddLine(kDocumentationLine);
    return true;
  });
  // The callback re-enables Begin Check; the test finds it enabled once Checking() turns false.
  steps_->Start([this] { beginCheck->setEnabled(true); });
}

void CMyPropertyPage5::AddLine(const QString& line) { versions->addItem(line); }

CMyPropertyPage4::CMyPropertyPage4(QWidget* parent) : CWizardPage(PageCaption(5), parent) {
  AddAnimation(MailFlightFrames());
  AddText("Press Finish to close the wizard.");
}

}  // namespace ostrane::tools::nerrow
