/*
 * Hands text to the process's debug-output queue only while DebugWriter reports that a capturer
 * exists, so a line that nobody captures costs one probe and is never queued.
 */
#include "platform/diag/DebugOutput.h"

#include "platform/diag/DebugOutputQueue.h"
#include "platform/diag/DebugWriter.h"

namespace ostrane {

void OutputDebugString(const std::string& text) { OutputDebugString(text, kDebugWriteBound); }

void OutputDebugString(const std::string& text, std::chrono::milliseconds bound) {
  // Nothing is queued while nobody captures.
  if (DebugWriter::Instance().Captured()) DebugOutputQueue::Instance().Write(text, bound);
}

bool DebugOutputCaptured() { return DebugWriter::Instance().Captured(); }

}  // namespace ostrane
