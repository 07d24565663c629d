/*
 * Stands in for the UI seam in tests. Each call is recorded in calls_, and every call except Beep
 * takes the front of a queue of answers that the Answer methods build in order. Take matches the
 * answer's kind against the call and reports a gtest failure on a mismatch. Each override then
 * turns a missing answer into a cancelling result. The constructor hands this object to install_,
 * and the destructor fails the test for each answer left unused.
 */
#include "platform/gui/ScriptedUi.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

#include <gtest/gtest.h>

#include <utility>

namespace ostrane::gui {

const char* ToString(UiCallKind kind) {
  switch (kind) {
    case UiCallKind::MessageBox: return "message box";
    case UiCallKind::Beep: return "beep";
    case UiCallKind::ChooseFile: return "file picker";
    case UiCallKind::ChooseFolder: return "folder picker";
    case UiCallKind::PopupMenu: return "pop-up menu";
    case UiCallKind::OpenUrl: return "URL";
    case UiCallKind::Modal: return "modal dialog";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

ScriptedUi::ScriptedUi() : install_(*this) {}

ScriptedUi::~ScriptedUi() {
  // Each leftover answer gets a failure of its own, naming its kind.
  for (const Answer& answer : answers_) {
    ADD_FAILURE() << "scripted answer for a " << ToString(answer.kind) << " was never asked for";
  }
}

// Answers keep their result in `number`, `path` or `hook` according to kind, leaving the other
// fields empty.
void ScriptedUi::AnswerMessageBox(int answer) { answers_.push_back({UiCallKind::MessageBox, answer, {}, {}}); }
void ScriptedUi::AnswerFile(std::optional<QString> path) {
  answers_.push_back({UiCallKind::ChooseFile, 0, std::move(path), {}});
}
void ScriptedUi::AnswerFolder(std::optional<QString> path) {
  answers_.push_back({UiCallKind::ChooseFolder, 0, std::move(path), {}});
}
void ScriptedUi::AnswerPopupMenu(int commandId) { answers_.push_back({UiCallKind::PopupMenu, commandId, {}, {}}); }
// Stored as 1 or 0, which OpenUrl turns back into a bool with `number != 0`.
void ScriptedUi::AnswerOpenUrl(bool opened) { answers_.push_back({UiCallKind::OpenUrl, opened ? 1 : 0, {}, {}}); }
void ScriptedUi::AnswerModal(std::function<void(QDialog&)> hook) {
  answers_.push_back({UiCallKind::Modal, 0, {}, std::move(hook)});
}

// The matching calls are copied out in the order they were made.
std::vector<UiCall> ScriptedUi::CallsOf(UiCallKind kind) const {
  std::vector<UiCall> out;
  for (const UiCall& call : calls_) {
    if (call.kind == kind) out.push_back(call);
  }
  return out;
}

QStringList ScriptedUi::MessageTexts() const {
  QStringList texts;
  for (const UiCall& call : calls_) {
    if (call.kind == UiCallKind::MessageBox) texts << call.text;
  }
  return texts;
}

std::optional<ScriptedUi::Answer> ScriptedUi::Take(UiCallKind kind, const UiCall& call) {
  // The call is recorded before it is matched, so Calls() also lists calls that failed the test.
  calls_.push_back(call);
  // A mismatched answer is not consumed: with a message box answer queued and a file picker asked
  // first, the picker fails and returns nullopt, and the message box answer stays at the front for
  // a later message box.
  if (answers_.empty() || answers_.front().kind != kind) {
    ADD_FAILURE() << "unscripted " << ToString(kind) << " \"" << call.caption.toStdString() << "\": \""
                  << call.text.toStdString() << "\""
                  << (answers_.empty() ? std::string(" (no answer left)")
                                       : std::string(" (next answer is for a ") + ToString(answers_.front().kind) +
                                             ")");
    return std::nullopt;
  }
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

int ScriptedUi::MessageBox(QWidget*, const QString& caption, const QString& text, unsigned flags) {
  auto answer = Take(UiCallKind::MessageBox, {UiCallKind::MessageBox, caption, text, flags, {}});
  if (answer) return answer->number;
  // Without an answer, an MB_OK box gives IDOK and every other button set gives IDCANCEL.
  return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

void ScriptedUi::Beep(unsigned kind) {
  // A beep needs no answer: it is only recorded.
  calls_.push_back({UiCallKind::Beep, {}, {}, kind, {}});
}

std::optional<QString> ScriptedUi::ChooseFile(QWidget*, const FileRequest& request) {
  // `flags` carries the open mode as 1 or 0, and `items` holds the filter, directory and suffix in
  // that order.
  UiCall call{UiCallKind::ChooseFile, request.title, request.fileName, request.open ? 1u : 0u,
              {request.filter, request.directory, request.defaultSuffix}};
  auto answer = Take(UiCallKind::ChooseFile, call);
  return answer ? answer->path : std::nullopt;
}

std::optional<QString> ScriptedUi::ChooseFolder(QWidget*, const QString& title, const QString& directory) {
  auto answer = Take(UiCallKind::ChooseFolder, {UiCallKind::ChooseFolder, title, directory, 0, {}});
  return answer ? answer->path : std::nullopt;
}

int ScriptedUi::TrackPopupMenu(QMenu& menu, const QPoint&) {
  UiCall call{UiCallKind::PopupMenu, menu.title(), {}, 0, {}};
  for (const QAction* action : menu.actions()) call.items << action->text();
  auto answer = Take(UiCallKind::PopupMenu, call);
  // Without an answer, 0 comes back as the command.
  return answer ? answer->number : 0;
}

bool ScriptedUi::OpenUrl(const QString& url) {
  auto answer = Take(UiCallKind::OpenUrl, {UiCallKind::OpenUrl, {}, url, 0, {}});
  return answer && answer->number != 0;
}

int ScriptedUi::RunModal(QDialog& dialog) {
  UiCall call{UiCallKind::Modal, dialog.windowTitle(), QString::fromLatin1(dialog.metaObject()->className()), 0, {}};
  auto answer = Take(UiCallKind::Modal, call);
  if (!answer) return IDCANCEL;
  // Presetting Rejected makes a hook that closes the dialog without accepting it yield IDCANCEL.
  dialog.setResult(QDialog::Rejected);
  // The dialog is shown and its pending events handled so that the hook works on a live dialog.
  dialog.show();
  QApplication::processEvents();
  if (answer->hook) answer->hook(dialog);
  // Rejecting the dialog here also sets its result, so the call then returns IDCANCEL.
  if (dialog.isVisible()) {
    ADD_FAILURE() << "modal dialog \"" << call.caption.toStdString() << "\" was left open by the test";
    dialog.reject();
  }
  return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace ostrane::gui
