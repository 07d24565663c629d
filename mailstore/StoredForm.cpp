/*
 * Copies the text with one more dot before each line-initial dot: ".a\n..b" becomes "..a\n...b".
 */
#include "mailstore/StoredForm.h"

namespace ostrane {

std::string DotStuffed(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && c == '.') out.push_back('.');
    out.push_back(c);
    lineStart = c == '\n';
  }
  return out;
}

}  // namespace ostrane
