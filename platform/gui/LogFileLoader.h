#pragma once

// Loads a log file on a thread of its own, so that the window answers however
// large the file is and whatever the file does: the file is opened and read
// there, its rows packed in batches of one block each (see PackedRows) and
// handed to the GUI thread as each fills. At most two batches wait for the GUI
// thread at once; the reading thread waits beyond that, so a fast disk never
// piles up rows the list has not taken.
//
// Cancel() (and a new Start, and the loader's destruction) turns every
// delivery not yet run into nothing and lets the reading thread end at its
// next batch, without waiting for it: the GUI thread never waits for the file.

#include "platform/gui/PackedRows.h"
#include "platform/gui/TolmLogFile.h"

#include <filesystem>
#include <functional>
#include <memory>

class QObject;

namespace ostrane::gui {

class LogFileLoader {
 public:
  using Outcome = TolmLogFile::LoadResult::Outcome;
  // Run on the receiver's (the GUI) thread, in this order, for the load that
  // is current then; none runs once it was cancelled.
  struct Handlers {
    std::function<void()> opened;                // the file opened; its rows follow
    std::function<void(PackedRows&& rows)> rows;  // the next rows in file order
    std::function<void(Outcome outcome)> finished;   // OpenFailed comes without `opened`
  };

  // `receiver` is where the handlers run; it outlives the loader.
  explicit LogFileLoader(QObject& receiver);
  ~LogFileLoader();   // cancels
  LogFileLoader(const LogFileLoader&) = delete;
  LogFileLoader& operator=(const LogFileLoader&) = delete;

  // Cancels the running load, then starts reading `path`.
  void Start(const std::filesystem::path& path, Handlers handlers);
  void Cancel();
  // Started and neither finished nor cancelled.
  bool Running() const;

  // Reading threads not yet ended in this process, cancelled ones included.
  static int ThreadsRunning();

 private:
  struct Load;

  QObject& receiver_;
  std::shared_ptr<Load> load_;
};

}  // namespace ostrane::gui
