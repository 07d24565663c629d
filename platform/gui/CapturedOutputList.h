#pragma once

// The list of captured debug output, shared by the console's Statistics page
// and the monitor: three columns "Date/Time", "PID", "Output String" on a light
// grey background, newest row on top, with the Erase, save and load steps the
// owners' commands are built from. Log files load off the GUI thread, the
// list filling batch by batch as the file is read.

#include "platform/gui/CapturedOutputRows.h"
#include "platform/gui/LogFileLoader.h"
#include "platform/gui/TolmLogFile.h"

#include <QByteArray>
#include <QTableView>

#include <vector>

namespace ostrane::gui {

class CapturedOutputList : public QTableView {
  Q_OBJECT

 public:
  using LoadOutcome = TolmLogFile::LoadResult::Outcome;

  explicit CapturedOutputList(QWidget* parent = nullptr);
  ~CapturedOutputList() override;   // cancels a load

  // Adds a row on top: the local time now ("%c"), the pid ("%3u"), the text
  // as captured.
  void AddOutputRow(quint32 pid, const QByteArray& text);

  CapturedOutputRows& Model() const { return *rows_; }
  int RowCount() const { return rows_->Count(); }
  std::vector<OutputRow> Rows() const { return rows_->Rows(); }
  // Replaces the rows (cancelling a load).
  void SetRows(const std::vector<OutputRow>& rows);

  // Asks before deleting every row; true when the rows were deleted (a load
  // running is cancelled then).
  bool AskAndErase();
  // Writes the rows to `path`, reporting a failure; true when saved.
  bool SaveTo(const QString& path);

  // Starts replacing the rows by those of `path` (cancelling a load running).
  // Once the file opened, the rows go and loadStarted is emitted; the file's
  // rows then show as they are read, and loadFinished tells how it ended,
  // after a failure was reported. A file that cannot be opened changes
  // nothing; a malformed line ends the load with the rows before it shown.
  void StartLoad(const QString& path);
  bool Loading() const { return loader_.Running(); }
  // Stops a running load where it is, without a signal; the rows loaded stay.
  void CancelLoad() { loader_.Cancel(); }

 signals:
  void loadStarted();
  void loadFinished(ostrane::gui::TolmLogFile::LoadResult::Outcome outcome);

 private:
  void FitColumns(const QString& time, const QString& pid);
  void FitColumns(const PackedRows& rows);
  void LoadFinished(LoadOutcome outcome);

  CapturedOutputRows* rows_;
  LogFileLoader loader_;
  unsigned loadsStarted_ = 0;   // tells a load's end from a later load's
};

}  // namespace ostrane::gui
