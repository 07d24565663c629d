#pragma once

// The monitor's document: the path of its log file and whether it was ever
// saved. It holds no rows: they live in the frame's list. It takes the File
// Open, Save and Save As commands before the frame does, and loads the files
// named on the command line, dropped or picked from the recent list.

#include "monitor/OutputStringView.h"
#include "platform/gui/TolmLogFile.h"
#include "toolkit/frame/CommandRouting.h"

#include <QString>

#include <functional>

class QWidget;

namespace ostrane::monitor {

class CPryvelDoc : public toolkit::CommandTarget {
 public:
  // `view` holds the rows; `parent` owns the pickers and message boxes;
  // `setTitle` gets the document's title ("" for a document without one).
  CPryvelDoc(COutputStringView* view, QWidget* parent, std::function<void(const QString&)> setTitle);

  const QString& PathName() const { return path_; }
  bool NeverSaved() const { return neverSaved_; }
  const QString& Title() const { return title_; }

  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  // Starts loading `path` into the list, read off the GUI thread. Once the
  // file opened its full path is the title and the rows fill in as they are
  // read; Save and Save As wait until the load ends, and the document counts
  // as saved only once the whole file loaded. A file that cannot be opened
  // changes nothing; a malformed or unreadable one shows the rows before the
  // fault and leaves the document without a path, never saved. `done` runs
  // when the load ends, with whether the whole file loaded; never for a load
  // cancelled by another, by Clear or by closing.
  void OnOpenDocument(const QString& path, std::function<void(bool loaded)> done = {});
  bool Loading() const;

  bool RunCommand(int id) override;
  bool UpdateCommand(toolkit::CommandState& state) override;

 private:
  bool WriteTo(const QString& path);
  void SetTitle(const QString& title);
  void LoadStarted();
  void LoadFinished(gui::TolmLogFile::LoadResult::Outcome outcome);

  COutputStringView* view_;
  QWidget* parent_;
  std::function<void(const QString&)> setTitle_;
  QString path_;
  QString title_;
  bool neverSaved_ = true;
  QString loading_;   // the path of the load running
  std::function<void(bool loaded)> loadDone_;
};

}  // namespace ostrane::monitor
