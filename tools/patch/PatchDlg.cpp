/*
 * Builds the patch dialog and runs the patch as a chain of steps. Pressing Patch reaches OnOK,
 * which asks Confirmed for the three answers, disables both buttons and hands over to ApplyPatch.
 * ApplyPatch queues bar increments and paused database work on Steps(); a failing work step
 * returns false and the later steps do not run. A final callback releases the transaction and the
 * database, then accepts the dialog. database_ and transaction_ are set only between the open step
 * and that callback.
 */
#include "tools/patch/PatchDlg.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "records/ImmediateTransaction.h"
#include "tools/common/ToolArt.h"
#include "tools/patch/AboutPatchDlg.h"
#include "tools/patch/PatchStatements.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::tools {
namespace {

// Only an explicit Yes counts; any other return from the box is a refusal.
bool AskYes(const char* question) {
  return gui::AfxMessageBox(question, gui::MB_YESNO | gui::MB_ICONQUESTION) == gui::IDYES;
}

// The icon is always added to the buttons, so callers pass only buttons, e.g. MB_YESNO gives
// MB_YESNO | MB_ICONINFORMATION.
void Inform(const char* text, unsigned buttons = gui::MB_OK) {
  gui::AfxMessageBox(text, buttons | gui::MB_ICONINFORMATION);
}

// The wait cursor while a statement runs.
class WaitCursor {
 public:
  // RAII: the destructor restores the cursor even when the statement throws, so a failed ALTER
  // never leaves the wait cursor set.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CPatchDlg::CPatchDlg(QWidget* parent)
    : CStepsDialog(parent),
      progress_(new QProgressBar(this)),
      patch_(new QPushButton("Patch", this)),
      cancel_(new QPushButton("Cancel", this)) {
  setWindowTitle("Corvane Database Patch");
  setWindowIcon(PatchIcon());
  auto* note = new QLabel(
      "You MUST patch your database to use v1.9 or higher of Corvane if you wish to use your older database. If you "
      "are going to use the new database provided, the patch is NOT required.",
      this);
  note->setWordWrap(true);
  auto* warning = new QLabel("BACK UP YOUR EXISTING DATABASE FIRST!!!!!!", this);
  auto* status = new QGroupBox("Status", this);
  (new QVBoxLayout(status))->addWidget(progress_);
  // The range 0 to 3 matches the three increments queued in ApplyPatch; a full bar means both
  // statements ran.
  progress_->setRange(0, 3);
  progress_->setValue(0);
  // Makes Enter press Patch.
  patch_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(patch_);
  buttons->addWidget(cancel_);
  auto* icon = new QLabel(this);
  icon->setPixmap(PatchIcon().pixmap(32, 32));
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(note, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(warning);
  layout->addWidget(status);
  layout->addLayout(buttons);
  // Patch reaches OnOK through gui::Guarded; Cancel rejects directly and never opens the database.
  connect(patch_, &QPushButton::clicked, this, gui::Guarded([this] { OnOK(); }));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

CPatchDlg::~CPatchDlg() = default;

void CPatchDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Delegates to OnContextMenu so that tests can call it with a chosen position.
  gui::GuardSlot([&] { OnContextMenu(event->globalPos()); });
}

// Stands in for the window menu, which X11 does not let a program extend.
void CPatchDlg::OnContextMenu(const QPoint& globalPos) {
  QMenu menu(this);
  gui::AddMenuCommand(menu, IDM_ABOUTBOX, "&About Patch...");
  // The About box opens only when the popup returns IDM_ABOUTBOX; dismissing the menu does
  // nothing. It runs through Ui().RunModal so that a scripted UI can answer it.
  if (gui::Ui().TrackPopupMenu(menu, globalPos) == IDM_ABOUTBOX) {
    CAboutPatchDlg about(this);
    gui::Ui().RunModal(about);
  }
}

void CPatchDlg::OnOK() {
  // Ignores presses that arrive while the chain is still running.
  if (Steps().Running()) return;
  if (!Confirmed()) {
    // A refusal closes the dialog with accept(), not reject(), and the bar stays at 0.
    accept();
    return;
  }
  // Both buttons stay disabled until the final callback closes the dialog.
  patch_->setEnabled(false);
  cancel_->setEnabled(false);
  ApplyPatch();
}

bool CPatchDlg::Confirmed() {
  // The three questions are asked in order, and the first refusal ends the sequence with its own
  // message.
  if (!AskYes("NOTE: This patch is NOT accumlative. if you are patching this from a database EARLIER that 1.5, you "
              "must use Patch 1.0 FIRST. If you have a newer version than 1.5, you may proceed. Do you wish to "
              "continue now?")) {
    Inform("Aborted the patch. It was NOT completed. Please Runn Patch 1.0 if your version is LESS that 1.5");
    return false;
  }
  if (!AskYes("Are you sure you wish to apply the patch?? This can not be undone.")) {
    Inform("Aborted the patch. It was NOT completed.");
    return false;
  }
  if (!AskYes("Have you backed up your database [ostrane.mdb]??")) {
    // This box offers Yes and No, but its answer is not read: Confirmed returns false either way.
    Inform("Please back up your database first. If you insist on NOT doing it.. hit YES next time you are asked if "
           "you backed it up.",
           gui::MB_YESNO);
    return false;
  }
  return true;
}

// Both statements run in one transaction: when the second fails, the first
// column is not left behind, so the patch can simply be run again.
void CPatchDlg::ApplyPatch() {
  // Every paused step waits for the reportStep duration, which tests shorten through
  // ScopedDurations.
  const auto pause = gui::CurrentDurations().reportStep;
  // Each call raises the bar by one: 0→1 before opening, 1→2 after the first statement, 2→3 after
  // the second. The chain therefore stops at 1 if the open or the first statement fails.
  auto step = [this] {
    progress_->setValue(progress_->value() + 1);
    return true;
  };
  // Resets the bar so that the count always starts at 0.
  progress_->setValue(0);
  Steps()
      .Then(step)
      .Then(pause,
            [this] {
              try {
                // The database is opened inside the chain rather than in the constructor, so only
                // a confirmed patch connects.
                database_ = std::make_unique<CDatabase>();
                database_->OpenEx(kConnect);
                // The immediate transaction is begun before either ALTER, so both statements fall
                // under it.
                transaction_ = std::make_unique<CImmediateTransaction>(*database_);
              } catch (const CDBException& e) {
                // Open errors show the driver's own text, while statement errors in Execute show a
                // fixed message.
                gui::AfxMessageBox(QString::fromStdString(e.m_strError), gui::MB_OK | gui::MB_ICONSTOP);
                return false;
              }
              return Execute(kAddDisableReverseLookup, "Could not add field DisableReverseLookup in System Table!");
            })
      .Then(step)
      .Then(pause, [this] { return Execute(kAddStoreToDisk, "Could not add field StoreToDisk in User Table!"); })
      .Then(step)
      .Then(pause, [this] {
        try {
          // Commit is the only point where the two columns become permanent; a commit error still
          // ends the chain.
          transaction_->Commit();
        } catch (const CDBException& e) {
          gui::AfxMessageBox(QString::fromStdString(e.m_strError), gui::MB_OK | gui::MB_ICONSTOP);
          return false;
        }
        Inform("Patch Successfully applied. You may now restart all Mail Services and the Admin Tool.");
        return true;
      });
  Steps().Start([this] {
    transaction_.reset();  // rolls back unless committed
    // The transaction was built on *database_, so it is released first; database_ is reset only
    // after that.
    database_.reset();
    accept();
  });
}

bool CPatchDlg::Execute(const char* statement, const char* failure) {
  try {
    // Scoped to the try block, so the cursor is restored before any failure box is shown.
    WaitCursor wait;
    database_->ExecuteSQL(statement);
    return true;
  } catch (const CDBException&) {
    gui::AfxMessageBox(failure, gui::MB_OK | gui::MB_ICONSTOP);
    return false;
  }
}

}  // namespace ostrane::tools
