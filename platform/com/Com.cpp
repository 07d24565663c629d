/*
 * Formats HRESULTs as hexadecimal text and compares identifiers letter by letter, ignoring ASCII
 * case.
 */
#include "platform/com/Com.h"

#include <cstdio>

namespace ostrane::com {

std::string FormatHresult(HRESULT hr) {
  char text[16];
  // The cast prints a failure as its unsigned bit pattern, so E_FAIL gives 0x80004005.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

bool operator==(const Guid& a, const Guid& b) {
  if (a.text.size() != b.text.size()) return false;
  for (std::size_t i = 0; i < a.text.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a.text[i]) != upper(b.text[i])) return false;
  }
  return true;
}

}  // namespace ostrane::com
