/*
 * Builds the Statistics page and runs its two tasks. Check fills the report with one component per
 * timer step and advances a progress bar; it then adds the documentation line, enables the button
 * again and emits reportFinished. nextStep_ tracks the run and is 0 when idle. A debug-output
 * capture made in OnInitDialog feeds rows into the output list and sets the Watch Server button's
 * checked state. Erase, Save and Load hand the list to the log-file helpers.
 */
#include "console/StatisticsPage.h"

#include "console/MailSheet.h"
#include "platform/gui/CapturedOutputList.h"
#include "platform/gui/ComponentVersion.h"
#include "platform/gui/DebugOutputCaptureProc.h"
#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/TolmLogFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

using gui::Guarded;

// Each text is used exactly as it stands, spacing and full stops included.
constexpr gui::ReportComponent kComponentTable[Statistics::kComponents] = {
    {"vyn", "Vyn: Local Admin Tool - v", "Vyn : Local Admin Tool - Not Installed."},
    {"corvane", "Corvane : SMTP Server - v", "Corvane : SMTP Server - Not Installed."},
    {"sellivo", "Sellivo : POP3 Server - v", "Sellivo : POP3 Server - Not Installed"},
    {"dunmere", "Dunmere : ADMIN Server - v", "Dunmere : Remote Admin Server - Not Installed"},
    {"falkrin.so", "Falkrin : ActiveX Control - v", "Falkrin : ActiveX Control - Not Installed"},
    {"tovrel", "Wizards : App Wizards - v", "Wizards : App Wizards - Not Installed"},
};
// Added after the six components without any file being checked.
constexpr char kDocumentationLine[] = "Docs : Documentation - Installed";
constexpr char kLogFilterName[] = "Stats Log";

}  // namespace

Statistics::Statistics(CMailSheet& sheet)
    : CPropertyPage(sheet, "Statistics"), exeDir_(sheet.Options().executableDir) {}

// capture_ exists only once OnInitDialog has run.
Statistics::~Statistics() {
  if (capture_) capture_->Stop();
}

// index is not checked: it must lie in 0 to kComponents - 1.
QString Statistics::DescribeComponent(const std::filesystem::path& directory, int index) {
  return gui::DescribeComponent(directory, kComponentTable[index]);
}

void Statistics::OnInitDialog() {
  report_ = new QListWidget(this);
  progress_ = new QProgressBar(this);
  // Check sets 1 and each of the six components adds 1, so the bar ends at 7, its maximum; the
  // documentation line does not move it.
  progress_->setRange(0, kComponents + 1);
  progress_->setValue(0);
  check_ = new QPushButton("Check", this);
  output_ = new gui::CapturedOutputList(this);
  watch_ = new QPushButton("Watch Server", this);
  watch_->setCheckable(true);
  auto* save = new QPushButton("Save", this);
  auto* load = new QPushButton("Load", this);
  auto* erase = new QPushButton("Erase", this);

  capture_ = std::make_unique<gui::DebugOutputCaptureProc>();
  connect(capture_.get(), &gui::DebugOutputCaptureProc::rowCaptured, this,
          [this](quint32 pid, const QByteArray& text) { AddOutputRow(pid, text); });
  // Keeps the checkable button in step with the capture's own state.
  connect(capture_.get(), &gui::DebugOutputCaptureProc::watchingChanged, watch_, &QPushButton::setChecked);

  check_->setToolTip("List the programs of the suite installed beside the console, with their versions");
  auto* reportGroup = new QGroupBox("Installed programs and their versions", this);
  auto* reportRow = new QHBoxLayout(reportGroup);
  reportRow->addWidget(report_);
  auto* reportSide = new QVBoxLayout;
  reportSide->addWidget(check_);
  reportSide->addWidget(progress_);
  reportSide->addStretch();
  reportRow->addLayout(reportSide);
  auto* outputButtons = new QHBoxLayout;
  for (QPushButton* button : {watch_, erase, save, load}) outputButtons->addWidget(button);
  outputButtons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(reportGroup);
  layout->addWidget(output_);
  layout->addLayout(outputButtons);

  connect(check_, &QPushButton::clicked, this, Guarded([this] { OnCheck(); }));
  // The button shows the capture's state, not its own toggling.
  connect(watch_, &QPushButton::clicked, this, Guarded([this] {
            // The click has already toggled the button; this puts back the capture's state, so the
            // click itself does not change what the button shows.
            watch_->setChecked(Watching());
            OnWatchServer();
          }));
  connect(erase, &QPushButton::clicked, this, Guarded([this] { OnErase(); }));
  connect(save, &QPushButton::clicked, this, Guarded([this] { OnSave(); }));
  connect(load, &QPushButton::clicked, this, Guarded([this] { OnLoad(); }));
}

// False before OnInitDialog has made the capture.
bool Statistics::Watching() const { return capture_ && capture_->Watching(); }

void Statistics::OnCheck() {
  // A click while a report runs is ignored.
  if (ReportRunning()) return;
  report_->clear();
  progress_->setValue(1);
  check_->setEnabled(false);
  // The first step adds component index 0.
  nextStep_ = 1;
  ReportStep();
}

void Statistics::ReportStep() {
  // One component per step, then a pause on a timer before the next.
  report_->addItem(DescribeComponent(exeDir_, nextStep_ - 1));
  progress_->setValue(progress_->value() + 1);
  // With nextStep_ at 6 the last component is in, and the final timer follows instead.
  if (nextStep_ < kComponents) {
    ++nextStep_;
    gui::SingleShot(gui::CurrentDurations().reportStep, this, Guarded([this] { ReportStep(); }));
    return;
  }
  gui::SingleShot(gui::CurrentDurations().reportStep, this, Guarded([this] {
                    report_->addItem(kDocumentationLine);
                    check_->setEnabled(true);
                    // Reset before the signal so that ReportRunning() is already false when
                    // reportFinished is emitted.
                    nextStep_ = 0;
                    emit reportFinished();
                  }));
}

void Statistics::OnWatchServer() {
  if (capture_) capture_->ToggleWatch();
}

void Statistics::OnErase() { output_->AskAndErase(); }

void Statistics::OnSave() {
  const auto path = gui::TolmLogFile::Choose(this, false, kLogFilterName);
  // A cancelled choice leaves logPath_ and the list as they were.
  if (!path) return;
  logPath_ = *path;
  output_->SaveTo(logPath_);
}

void Statistics::OnLoad() {
  const auto path = gui::TolmLogFile::Choose(this, true, kLogFilterName);
  if (!path) return;
  logPath_ = *path;
  output_->StartLoad(logPath_);
}

void Statistics::AddOutputRow(quint32 pid, const QByteArray& text) { output_->AddOutputRow(pid, text); }

}  // namespace ostrane::console
