#pragma once

// The user-interface seam of the GUI programs: every message box, beep, file or
// folder picker, pop-up menu, opened URL and modal dialog goes through the
// process-wide current UiSeam. Programs run on QtUi; tests install a ScriptedUi
// that records each call and answers it, so no real modal loop ever waits for a
// person and the texts shown can be asserted.
//
// The flags and answers keep the numbers callers translate one to one
// (MB_YESNO | MB_ICONQUESTION -> IDYES / IDNO, DoModal -> IDOK / IDCANCEL).

#include <QPoint>
#include <QString>

#include <optional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace ostrane::gui {

// Buttons of a message box (the low four bits of the flags).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons (the next four bits).
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

// Answers of message boxes and modal dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Beep kinds: the icon values above, MB_OK, or the plain speaker beep.
constexpr unsigned kSimpleBeep = 0xFFFFFFFFu;

// A file picker as the programs ask for one.
struct FileRequest {
  bool open = true;        // true: choose an existing file; false: a name to save under
  QString title;           // empty: the toolkit's default title
  QString fileName;        // proposed name or path
  QString defaultSuffix;   // appended to a typed name without one ("log")
  QString filter;          // "Log Files (*.log);;All Files (*)"
  QString directory;       // where the picker starts; empty: the current directory
};

class UiSeam {
 public:
  virtual ~UiSeam() = default;

  // Shows a message box; returns the button pressed (IDOK, IDYES, ...).
  virtual int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) = 0;
  // A beep of the given kind (kSimpleBeep or an MB_ICON* value).
  virtual void Beep(unsigned kind) = 0;
  // The chosen file's path, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFile(QWidget* parent, const FileRequest& request) = 0;
  // The chosen folder, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& directory) = 0;
  // Runs a pop-up menu at a global position; returns the command id of the chosen
  // action (see AddMenuCommand), or 0 when the menu was dismissed.
  virtual int TrackPopupMenu(QMenu& menu, const QPoint& globalPos) = 0;
  // Opens a URL (web address, mailto:, file) with the desktop's handler.
  virtual bool OpenUrl(const QString& url) = 0;
  // Runs a dialog or property sheet modally; IDOK when it was accepted, else IDCANCEL.
  virtual int RunModal(QDialog& dialog) = 0;
};

// The seam in force: the one installed last, else a process-wide QtUi.
UiSeam& Ui();

// Installs a seam for the scope and restores the previous one.
class ScopedUi {
 public:
  explicit ScopedUi(UiSeam& seam);
  ~ScopedUi();
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;

 private:
  UiSeam* previous_;
};

// Call-site helpers on the current seam.

// Caption, text and flags in the order the programs' own calls use.
int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags = MB_OK);
// A message box captioned with the application's name.
int AfxMessageBox(const QString& text, unsigned flags = MB_OK);
// A Yes/No question with the question icon; true on Yes.
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption);
void MessageBeep(unsigned kind = kSimpleBeep);
// Adds an action carrying a command id that TrackPopupMenu answers with.
void AddMenuCommand(QMenu& menu, int commandId, const QString& text);
// The command id an action carries, 0 when none.
int MenuCommandOf(const QAction* action);

}  // namespace ostrane::gui
