#pragma once

// Messages the concurrency tests and their appender helper generate: each one
// names itself ("<tag>-<n>") in its subject and body, so that a test can tell
// from any copy which message it is and whether it is whole.

#include <string>

namespace ostrane::testing {

inline std::string GeneratedSubject(const std::string& tag, int n) { return tag + "-" + std::to_string(n); }

// The stored form: envelope line, header, blank line, body of 1 to 7 lines.
inline std::string GeneratedMessage(const std::string& tag, int n) {
  const std::string name = GeneratedSubject(tag, n);
  std::string text = "From ???@??? Sat Dec 12 10:00:00 2026\r\nReceived: from test by sellivo.test\r\nSubject: " +
                     name + "\r\n\r\nbody of " + name + "\r\n";
  for (int i = 0; i < n % 7; ++i) text += "line " + std::to_string(i) + " of " + name + "\r\n";
  return text;
}

// The subject of a message text ("" when it has none).
inline std::string SubjectOf(const std::string& text) {
  auto at = text.find("Subject: ");
  if (at == std::string::npos) return {};
  auto end = text.find("\r\n", at);
  return text.substr(at + 9, end - at - 9);
}

}  // namespace ostrane::testing
