/*
 * Turns capture-thread callbacks into signals on the owner's thread and tracks the Watch state.
 * Start gives the capturer two lambdas that only queue work onto this object, so the capture
 * thread never waits on the GUI thread. Stop and the destructor stop the capturer, and SetWatching
 * emits only on a real change. A generation number tags each start, so an end notice from an
 * earlier capture is ignored.
 */
#include "platform/gui/DebugOutputCaptureProc.h"

#include "platform/gui/Ui.h"

#include <QMetaObject>

namespace ostrane::gui {

QByteArray CapturedText(const std::string& text) {
  // The text is cut at whichever of CR or LF comes first: "abc\r\ndef" keeps "abc", and text with
  // neither is kept whole.
  const auto end = text.find_first_of("\r\n");
  return QByteArray(text.data(), static_cast<qsizetype>(end == std::string::npos ? text.size() : end));
}

QString CaptureSetupMessage(const DebugCaptureStart& start) {
  using Step = DebugCaptureStart::Step;
  // None and SyncObject fall through to the synchronization-object message after the switch.
  switch (start.failedStep) {
    case Step::Mapping:
      return QString::asprintf("Unable to create file mapping object, GetLastError == %d\n", start.error);
    case Step::View:
      return QString::asprintf("Unable to map shared memory, GetLastError == %d\n", start.error);
    case Step::None:
    case Step::SyncObject:
      break;
  }
  return QString::asprintf("Unable to create the synchronization object, GetLastError returned %d\n", start.error);
}

DebugOutputCaptureProc::DebugOutputCaptureProc(QObject* parent) : QObject(parent) {}

DebugOutputCaptureProc::~DebugOutputCaptureProc() { capture_.Stop(); }

void DebugOutputCaptureProc::ToggleWatch() {
  if (watching_) {
    Stop();
  } else {
    Start();
  }
}

void DebugOutputCaptureProc::Start() {
  // Rows and the end are handed to this object's thread; a call still queued
  // when the object goes is dropped by Qt with it.
  auto onLine = [this](const DebugLine& line) {
    // The pid and the cut text are copied into the queued call, because it runs after this
    // callback has returned.
    const auto pid = static_cast<quint32>(line.pid);
    QMetaObject::invokeMethod(
        this, [this, pid, text = CapturedText(line.text)] { emit rowCaptured(pid, text); },
        Qt::QueuedConnection);
  };
  // generation_ is increased at each start and the new value is captured, so CaptureEndedByItself
  // can tell this capture's end from a later capture's.
  auto onEnded = [this, generation = ++generation_] {
    QMetaObject::invokeMethod(this, [this, generation] { CaptureEndedByItself(generation); },
                              Qt::QueuedConnection);
  };
  const DebugCaptureStart started = capture_.Start(onLine, onEnded);
  if (started) {
    SetWatching(true);
    return;
  }
  // Any other refusal shows nothing and only clears the Watch state.
  if (started.result == DebugCaptureStart::Result::SetupFailed) {
    AfxMessageBox(CaptureSetupMessage(started), MB_OK | MB_ICONSTOP);
  }
  // This is harmless when the state is already cleared, because SetWatching then emits nothing.
  SetWatching(false);
}

void DebugOutputCaptureProc::Stop() {
  capture_.Stop();
  SetWatching(false);
}

void DebugOutputCaptureProc::CaptureEndedByItself(unsigned generation) {
  // A capture stopped (and maybe restarted) since has been accounted for.
  if (generation == generation_ && watching_) Stop();
}

void DebugOutputCaptureProc::SetWatching(bool watching) {
  // Repeated calls with the same state emit nothing, so listeners see one watchingChanged for each
  // real change.
  if (watching_ == watching) return;
  watching_ = watching;
  emit watchingChanged(watching_);
}

}  // namespace ostrane::gui
