#include "serverhost/ServerSession.h"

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

void CServerSession::ForceEnd(const std::string& reply) {
  MarkForced();
  if (!reply.empty()) SendReply("%s", reply.c_str());
  CmdRset();
  CmdQuit();
}

}  // namespace ostrane
