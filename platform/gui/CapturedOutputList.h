#pragma once

// The list of captured debug output, shared by the console's Statistics page
// and the monitor: three columns "Date/Time", "PID", "Output String" on a light
// grey background, newest row on top, with the Erase, save and load steps the
// owners' commands are built from.

#include "platform/gui/TolmLogFile.h"

#include <QTreeWidget>

#include <vector>

namespace ostrane::gui {

class CapturedOutputList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CapturedOutputList(QWidget* parent = nullptr);

  // Adds a row on top: the local time now ("%c"), the pid ("%3u"), the text.
  void AddOutputRow(quint32 pid, const QString& text);

  std::vector<OutputRow> Rows() const;
  void SetRows(const std::vector<OutputRow>& rows);

  // Asks before deleting every row; true when the rows were deleted.
  bool AskAndErase();
  // Writes the rows to `path`, reporting a failure; true when saved.
  bool SaveTo(const QString& path);
  // Replaces the rows by those of `path`, reporting a failure. A file that
  // cannot be opened changes nothing; a malformed line ends the load with the
  // rows before it shown. True when the whole file was loaded.
  bool LoadFrom(const QString& path);
  // LoadFrom telling how the load ended, for owners that act on the kind of failure.
  TolmLogFile::LoadResult::Outcome LoadWithOutcome(const QString& path);

 private:
  void FitColumns(const OutputRow& row);
};

}  // namespace ostrane::gui
