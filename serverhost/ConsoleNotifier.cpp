#include "serverhost/ConsoleNotifier.h"

#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"

namespace ostrane {

bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam) {
  auto console = FindWindow(kConsoleWindowTitle);
  if (!console) return false;
  return PostMessage(*console, message, wParam, lParam);
}

}  // namespace ostrane
