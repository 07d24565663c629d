#include "platform/gui/LocaleTime.h"

namespace ostrane::gui {

QString FormatLocaleDateTime(const std::tm& local) {
  char text[128];
  // The locale's own form is what is wanted here, whatever it does with the year.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
  const std::size_t length = std::strftime(text, sizeof text, "%c", &local);
#pragma GCC diagnostic pop
  return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

QString FormatLocaleDateTime(std::int64_t secondsSince1970) {
  const auto seconds = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return FormatLocaleDateTime(local);
}

}  // namespace ostrane::gui
