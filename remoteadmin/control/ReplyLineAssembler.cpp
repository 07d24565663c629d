/*
 * Splits received bytes into CR-ended lines, keeping an unfinished line in line_ between Feed
 * calls.
 */
#include "remoteadmin/control/ReplyLineAssembler.h"

namespace ostrane::falkrin {

std::vector<std::string> ReplyLineAssembler::Feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      lines.push_back(std::move(line_));
      // A moved-from string's contents are unspecified, so it is emptied before the next line
      // builds up.
      line_.clear();
    } else if (byte >= 0x20 && byte <= 0x7E && line_.size() < kLineMax) {
      line_ += c;
    }
  }
  return lines;
}

}  // namespace ostrane::falkrin
