/*
 * Routes user-interface calls through a replaceable seam. Ui returns the last installed seam, or a
 * lazily built QtUi. Each ScopedUi saves the previous seam and restores it on destruction, so
 * nested scopes must end in reverse order. The helpers look up Ui() at each call and reorder
 * arguments to the seam's order. Menu command ids ride in QAction data.
 */
#include "platform/gui/Ui.h"

#include "platform/gui/QtUi.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace ostrane::gui {
namespace {

UiSeam* g_installed = nullptr;

}  // namespace

UiSeam& Ui() {
  if (g_installed) return *g_installed;
  // Built only on the first call made with no seam installed, so code that installs a seam first
  // never creates a QtUi.
  static QtUi real;
  return real;
}

ScopedUi::ScopedUi(UiSeam& seam) : previous_(g_installed) { g_installed = &seam; }
ScopedUi::~ScopedUi() { g_installed = previous_; }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) {
  // The helper takes text before caption; the seam takes caption first.
  return Ui().MessageBox(parent, caption, text, flags);
}

int AfxMessageBox(const QString& text, unsigned flags) {
  return Ui().MessageBox(QApplication::activeWindow(), QApplication::applicationDisplayName(), text, flags);
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  return Ui().MessageBox(parent, caption, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MessageBeep(unsigned kind) { Ui().Beep(kind); }

void AddMenuCommand(QMenu& menu, int commandId, const QString& text) {
  QAction* action = menu.addAction(text);
  action->setData(commandId);
}

int MenuCommandOf(const QAction* action) {
  if (!action) return 0;
  bool ok = false;
  int id = action->data().toInt(&ok);
  // Missing or non-integer data gives 0, the same answer as a dismissed menu.
  return ok ? id : 0;
}

}  // namespace ostrane::gui
