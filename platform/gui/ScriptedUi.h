#pragma once

// The seam for tests: records every call and answers it from a queue of scripted
// answers, in order. A call with no scripted answer, or whose next answer is of
// another kind, fails the running test (it never waits) and gets the cancelling
// answer; answers left unused when the ScriptedUi is destroyed fail the test too.
//
//   ScriptedUi ui;               // installs itself for its scope
//   ui.AnswerMessageBox(IDYES);
//   ui.AnswerModal([](QDialog& d) { d.findChild<QLineEdit*>("name")->setText("x"); d.accept(); });
//   ... run the code ...
//   EXPECT_EQ(ui.Calls()[0].text, "Are you sure?");

#include "platform/gui/Ui.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ostrane::gui {

enum class UiCallKind { MessageBox, Beep, ChooseFile, ChooseFolder, PopupMenu, OpenUrl, Modal };

const char* ToString(UiCallKind kind);

struct UiCall {
  UiCallKind kind = UiCallKind::MessageBox;
  QString caption;     // message box caption, picker or dialog title
  QString text;        // message box text, proposed file name, URL, dialog class name
  unsigned flags = 0;  // message box flags, beep kind
  QStringList items;   // pop-up menu: the action texts; file picker: filter, directory, suffix
};

class ScriptedUi final : public UiSeam {
 public:
  ScriptedUi();  // installs itself as the current seam
  ~ScriptedUi() override;
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // Scripted answers, consumed in order.
  void AnswerMessageBox(int answer);
  void AnswerFile(std::optional<QString> path);
  void AnswerFolder(std::optional<QString> path);
  void AnswerPopupMenu(int commandId);
  void AnswerOpenUrl(bool opened);
  // The hook gets the live dialog (shown, events processed) and fills its widgets,
  // then accepts or rejects it (directly or by clicking its buttons). The call returns
  // IDOK when the dialog ended accepted, else IDCANCEL; a dialog still open after the
  // hook fails the test and is rejected.
  void AnswerModal(std::function<void(QDialog&)> hook);

  const std::vector<UiCall>& Calls() const { return calls_; }
  std::vector<UiCall> CallsOf(UiCallKind kind) const;
  // The texts of every message box so far, in order.
  QStringList MessageTexts() const;
  std::size_t PendingAnswers() const { return answers_.size(); }

  int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) override;
  void Beep(unsigned kind) override;
  std::optional<QString> ChooseFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& directory) override;
  int TrackPopupMenu(QMenu& menu, const QPoint& globalPos) override;
  bool OpenUrl(const QString& url) override;
  int RunModal(QDialog& dialog) override;

 private:
  struct Answer {
    UiCallKind kind;
    int number = 0;
    std::optional<QString> path;
    std::function<void(QDialog&)> hook;
  };
  // The next answer when it is of `kind`; otherwise reports the failure.
  std::optional<Answer> Take(UiCallKind kind, const UiCall& call);

  ScopedUi install_;
  std::vector<UiCall> calls_;
  std::deque<Answer> answers_;
};

}  // namespace ostrane::gui
