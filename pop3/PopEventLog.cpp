/*
 * Turns each session event into a row for the shared writer, stamped with the peer SetPeer last
 * stored and the current clock time.
 */
#include "pop3/PopEventLog.h"

#include "platform/loop/Clock.h"
#include "serverhost/TraceLog.h"

#include <utility>

namespace ostrane {

void PopEventLog::SetPeer(std::string hostName, std::string address) {
  peerHost_ = std::move(hostName);
  peerAddress_ = std::move(address);
}

void PopEventLog::Write(const char* action, const std::string& info) {
  writer_.Add({peerHost_, peerAddress_, action, Clock::Get().Time(), info});
  if (!info.empty()) WriteSessionLog("%s", info.c_str());
}

}  // namespace ostrane
