/*
 * Derives the relay's timings and HELO name from the stored settings, and sends trace lines and
 * message boxes to the window's callbacks; a callback left empty falls back to the debug channel
 * or a server message box.
 */
#include "smtp/relay/RelaySettings.h"

#include "platform/diag/DebugOutput.h"
#include "platform/diag/ServerMessageBox.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace ostrane {

std::chrono::milliseconds RelaySettings::RetryInterval() const {
  // Clamping to 1 stops a retry interval of 0 or less: -5 and 0 both give one minute.
  return std::chrono::minutes(std::max(retryMinutes, 1L));
}

std::chrono::seconds RelaySettings::UndeliveredAfter(long count, int unit) {
  if (count <= 0) return std::chrono::seconds(0);
  constexpr long long kHour = 3600;
  constexpr long long kDay = 24 * kHour;
  // Unit 1 is hours, 2 is months of 30 days, and any other unit counts as days.
  const long long perUnit = unit == 1 ? kHour : unit == 2 ? 30 * kDay : kDay;
  // Beyond a hundred years is as good as never, and keeps the product in range.
  constexpr long long kLongest = 100 * 365 * kDay;
  // The count is capped before it is multiplied, so the product stays within 100 years: 5000
  // months is capped at 36500 / 30 = 1216 months.
  return std::chrono::seconds(std::min(static_cast<long long>(count), kLongest / perUnit) * perUnit);
}

std::string RelaySettings::HeloName() const {
  if (!heloName.empty()) return heloName;
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer keeps a final zero byte, so the name stays
  // terminated even when it is cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

void RelaySettings::FrameLog(const std::string& text) const {
  if (frameLog) {
    frameLog(text);
  } else {
    OutputDebugString("Corvane: " + text);
  }
}

void RelaySettings::CarrierLog(const std::string& line) const {
  if (carrierLog) {
    carrierLog(line);
  } else {
    OutputDebugString(line);
  }
}

void RelaySettings::MessageBox(const std::string& text) const {
  if (messageBox) {
    messageBox(text);
  } else {
    ServerMessageBox("Corvane", text);
  }
}

}  // namespace ostrane
