/*
 * Implements the session behaviour shared by every server: formatted replies handed to the
 * subclass's QueueReply, held input while a password's answer waits, and the forced end.
 */
#include "serverhost/ServerSession.h"

#include "serverhost/LineReader.h"
#include "serverhost/TraceLog.h"

#include <cstdarg>
#include <utility>

namespace ostrane {

void CServerSession::SendReply(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string reply = FormatBounded(kReplyBufferSize, format, args);
  va_end(args);
  QueueReply(std::move(reply));
}

bool CServerSession::HoldInputWhileAnswerWaits(LineReader& input) {
  switch (input.HoldFrom(*this, kHeldInputMax)) {
    case LineReader::HoldResult::kHeld:
      return true;
    case LineReader::HoldResult::kTooMuch:
      WriteSessionLog("More input than is kept while the password's answer waits: closing\n");
      return false;
    case LineReader::HoldResult::kPeerGone:
      return false;
  }
  // Reached only by a value outside the three results; the session then ends.
  return false;
}

void CServerSession::ForceEnd(const std::string& reply) {
  // Marked before anything is sent, so the close path that CmdQuit starts already lingers.
  MarkForced();
  if (!reply.empty()) SendReply("%s", reply.c_str());
  CmdRset();
  CmdQuit();
}

}  // namespace ostrane
