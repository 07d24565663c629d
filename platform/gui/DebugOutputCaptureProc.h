#pragma once

// The owner of a debug-output capture behind a Watch command (the console's
// Statistics page and the monitor's frame). It wraps the platform capturer:
// Watch starts it, Watch again stops it and joins its thread; the owner's
// destruction does the same, so no capture outlives the window it feeds.
//
// Every captured line becomes a row (the writer's pid and the text cut before
// its first CR or LF) delivered through a queued call on the owner's thread:
// the capture thread never waits for the GUI thread, so lines the GUI thread
// writes itself while watching are captured instead of timing out.
//
// A start refused because another program owns the channel is silent and
// leaves the Watch state cleared; a start that cannot set the channel up shows
// why (with the error number) and leaves it cleared too; a capture that ends by
// itself clears it.

#include "platform/diag/DebugOutput.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace ostrane::gui {

// The captured text as a row keeps it: its bytes before its first CR or LF.
QByteArray CapturedText(const std::string& text);

// The message a failed start shows (the error number in place of "%d").
QString CaptureSetupMessage(const DebugCaptureStart& start);

class DebugOutputCaptureProc : public QObject {
  Q_OBJECT

 public:
  explicit DebugOutputCaptureProc(QObject* parent = nullptr);
  ~DebugOutputCaptureProc() override;   // stops and joins the capture

  bool Watching() const { return watching_; }

  // The Watch command: stops a running capture, else starts one.
  void ToggleWatch();
  // Stops the capture and joins its thread (the stop event); idempotent.
  void Stop();

 signals:
  // A captured line, on the owner's thread, in the order the lines arrived.
  void rowCaptured(quint32 pid, const QByteArray& text);
  void watchingChanged(bool watching);

 private:
  void Start();
  void SetWatching(bool watching);
  void CaptureEndedByItself(unsigned generation);

  DebugCapture capture_;
  bool watching_ = false;
  unsigned generation_ = 0;   // counts starts, so a late end is matched to its capture
};

}  // namespace ostrane::gui
