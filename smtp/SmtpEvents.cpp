// Event rows of the session: handed to the server's event-log writer, which
// writes them on its own connection (a row that cannot be written is lost).

#include "smtp/MailSession.h"

#include "platform/loop/Clock.h"
#include "smtp/MainFrame.h"

namespace ostrane {

void CMailSession::LogEvent(const char* action, const std::string& info) {
  frame_.EventLog().Add({callerDomain_, callerIp_, action, Clock::Get().Time(), info});
}

void CMailSession::LogError(const std::string& info) {
  if (switches_.logErrors) LogEvent(event_action::kError, info);
}

}  // namespace ostrane
