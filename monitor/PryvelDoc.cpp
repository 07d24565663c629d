#include "monitor/PryvelDoc.h"

#include "monitor/MonitorCommands.h"
#include "platform/gui/TolmLogFile.h"

#include <QFileInfo>

#include <utility>

namespace ostrane::monitor {

CPryvelDoc::CPryvelDoc(COutputStringView* view, QWidget* parent, std::function<void(const QString&)> setTitle)
    : view_(view), parent_(parent), setTitle_(std::move(setTitle)) {}

void CPryvelDoc::SetTitle(const QString& title) {
  title_ = title;
  if (setTitle_) setTitle_(title_);
}

bool CPryvelDoc::WriteTo(const QString& path) { return view_ && view_->SaveTo(path); }

void CPryvelDoc::OnFileSave() {
  if (neverSaved_) {
    OnFileSaveAs();
    return;
  }
  WriteTo(path_);
}

void CPryvelDoc::OnFileSaveAs() {
  const auto chosen = gui::TolmLogFile::Choose(parent_, false, QString::fromLatin1(kLogFilterName));
  if (!chosen) return;
  // A failed write keeps the path, title and flag the document had.
  if (!WriteTo(*chosen)) return;
  path_ = *chosen;
  neverSaved_ = false;
  SetTitle(QFileInfo(*chosen).fileName());
}

void CPryvelDoc::OnFileOpen() {
  const auto chosen = gui::TolmLogFile::Choose(parent_, true, QString::fromLatin1(kLogFilterName));
  if (chosen) OnOpenDocument(*chosen);
}

bool CPryvelDoc::OnOpenDocument(const QString& path) {
  if (!view_) return true;
  using Outcome = gui::TolmLogFile::LoadResult::Outcome;
  switch (view_->LoadWithOutcome(path)) {
    case Outcome::OpenFailed:
      return false;
    case Outcome::Malformed:
    case Outcome::ReadFailed:
      // The rows shown are only part of the file: Save must not write them
      // over it, so the document forgets the path and asks for a name.
      path_.clear();
      neverSaved_ = true;
      SetTitle({});
      return false;
    case Outcome::Loaded:
      break;
  }
  path_ = path;
  neverSaved_ = false;
  SetTitle(path);
  return true;
}

bool CPryvelDoc::RunCommand(int id) {
  switch (id) {
    case ID_FILE_OPEN:
      OnFileOpen();
      return true;
    case ID_FILE_SAVE:
      OnFileSave();
      return true;
    case ID_FILE_SAVE_AS:
      OnFileSaveAs();
      return true;
    default:
      return false;
  }
}

bool CPryvelDoc::UpdateCommand(toolkit::CommandState& state) {
  return state.id == ID_FILE_OPEN || state.id == ID_FILE_SAVE || state.id == ID_FILE_SAVE_AS;
}

}  // namespace ostrane::monitor
