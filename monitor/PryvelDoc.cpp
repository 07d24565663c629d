#include "monitor/PryvelDoc.h"

#include "monitor/MonitorCommands.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/TolmLogFile.h"

#include <QFileInfo>

#include <utility>

namespace ostrane::monitor {

CPryvelDoc::CPryvelDoc(COutputStringView* view, QWidget* parent, std::function<void(const QString&)> setTitle)
    : view_(view), parent_(parent), setTitle_(std::move(setTitle)) {
  if (!view_) return;
  QObject::connect(view_, &COutputStringView::loadStarted, parent_, gui::Guarded([this] { LoadStarted(); }));
  QObject::connect(view_, &COutputStringView::loadFinished, parent_,
                   gui::Guarded([this](gui::TolmLogFile::LoadResult::Outcome outcome) { LoadFinished(outcome); }));
}

void CPryvelDoc::SetTitle(const QString& title) {
  title_ = title;
  if (setTitle_) setTitle_(title_);
}

bool CPryvelDoc::WriteTo(const QString& path) { return view_ && view_->SaveTo(path); }

bool CPryvelDoc::Loading() const { return view_ && view_->Loading(); }

void CPryvelDoc::OnFileSave() {
  // Saving while a load runs would write part of a file, over it maybe.
  if (Loading()) return;
  if (neverSaved_) {
    OnFileSaveAs();
    return;
  }
  WriteTo(path_);
}

void CPryvelDoc::OnFileSaveAs() {
  if (Loading()) return;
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

void CPryvelDoc::OnOpenDocument(const QString& path, std::function<void(bool loaded)> done) {
  if (!view_) {
    if (done) done(true);
    return;
  }
  loading_ = path;
  loadDone_ = std::move(done);
  view_->StartLoad(path);
}

void CPryvelDoc::LoadStarted() {
  // The former rows are gone: until the whole file loaded, Save asks for a
  // name rather than writing part of the file over it.
  path_ = loading_;
  neverSaved_ = true;
  SetTitle(loading_);
}

void CPryvelDoc::LoadFinished(gui::TolmLogFile::LoadResult::Outcome outcome) {
  using Outcome = gui::TolmLogFile::LoadResult::Outcome;
  switch (outcome) {
    case Outcome::OpenFailed:
      break;
    case Outcome::Malformed:
    case Outcome::ReadFailed:
      // The rows shown are only part of the file: Save must not write them
      // over it, so the document forgets the path and asks for a name.
      path_.clear();
      neverSaved_ = true;
      SetTitle({});
      break;
    case Outcome::Loaded:
      neverSaved_ = false;
      break;
  }
  if (auto done = std::exchange(loadDone_, nullptr)) done(outcome == Outcome::Loaded);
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
  if (state.id == ID_FILE_SAVE || state.id == ID_FILE_SAVE_AS) {
    state.Enable(!Loading());
    return true;
  }
  return state.id == ID_FILE_OPEN;
}

}  // namespace ostrane::monitor
