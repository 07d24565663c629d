#include "smtp/address/MailAddress.h"

namespace ostrane {
namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A character of unquoted text: anything printable but the characters that
// separate, quote or enclose addresses.
bool IsPlain(char c) {
  if (IsControl(c) || IsBlank(c)) return false;
  switch (c) {
    case '"':
    case '\\':
    case ',':
    case '<':
    case '>':
    case '@':
      return false;
    default:
      return true;
  }
}

// Walks `text` keeping track of quoted strings: `visit(index, quoted)` is
// called for every character outside an escape, `quoted` telling whether it
// stands inside a quoted string (the quotes themselves count as outside).
// A backslash inside a quoted string takes the next character with it.
template <typename Visit>
void Walk(std::string_view text, Visit visit) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      visit(i, false);
      continue;
    }
    visit(i, quoted);
  }
}

// The end of a quoted string that begins at `text[0]`: the index after its
// closing quote; npos when it is not closed or holds a control character.
std::size_t QuotedStringEnd(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (IsControl(c)) return std::string_view::npos;
    if (c == '\\') {
      if (i + 1 >= text.size() || IsControl(text[i + 1])) return std::string_view::npos;
      ++i;
    } else if (c == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool IsOneAddress(std::string_view address) {
  std::size_t at = 0;
  if (!address.empty() && address.front() == '"') {
    at = QuotedStringEnd(address);
    if (at == std::string_view::npos) return false;
  } else {
    while (at < address.size() && IsPlain(address[at])) ++at;
    if (at == 0) return false;
  }
  if (at == address.size()) return true;  // no domain
  if (address[at] != '@' || at + 1 == address.size()) return false;
  for (std::size_t i = at + 1; i < address.size(); ++i) {
    if (!IsPlain(address[i])) return false;
  }
  return true;
}

std::size_t DomainSeparator(std::string_view address) {
  std::size_t separator = std::string_view::npos;
  Walk(address, [&](std::size_t i, bool quoted) {
    if (!quoted && address[i] == '@') separator = i;
  });
  return separator;
}

std::string LocalPartText(std::string_view address) {
  const std::string_view local = address.substr(0, DomainSeparator(address));
  if (local.empty() || local.front() != '"') return std::string(local);
  std::string text;
  for (std::size_t i = 1; i < local.size(); ++i) {
    if (local[i] == '"') break;
    if (local[i] == '\\' && i + 1 < local.size()) ++i;
    text.push_back(local[i]);
  }
  return text;
}

std::string QuoteLocalPart(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && IsPlain(c);
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + '"';
}

std::string_view DomainPart(std::string_view address) {
  const std::size_t at = DomainSeparator(address);
  return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

std::vector<std::string> SplitAddressList(std::string_view line) {
  std::vector<std::string> addresses;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    if (end > start) addresses.emplace_back(line.substr(start, end - start));
    start = end + 1;
  };
  // CR and LF end the line whatever the quotes say; a quote left open ends with it.
  for (std::size_t lineStart = 0; lineStart <= line.size();) {
    std::size_t lineEnd = line.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = line.size();
    const std::string_view part = line.substr(lineStart, lineEnd - lineStart);
    start = lineStart;
    Walk(part, [&](std::size_t i, bool quoted) {
      if (!quoted && part[i] == ',') take(lineStart + i);
    });
    take(lineEnd);
    lineStart = lineEnd + 1;
  }
  return addresses;
}

std::string JoinAddressList(const std::vector<std::string>& addresses) {
  std::string line;
  for (const std::string& address : addresses) {
    if (!line.empty()) line += ',';
    line += address;
  }
  return line;
}

std::optional<std::string> PathAddress(std::string_view path) {
  if (!path.empty() && path.front() == '<') {
    std::size_t close = std::string_view::npos;
    const std::string_view inside = path.substr(1);
    Walk(inside, [&](std::size_t i, bool quoted) {
      if (!quoted && close == std::string_view::npos && inside[i] == '>') close = i;
    });
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < inside.size() && !IsBlank(inside[close + 1])) return std::nullopt;
    return std::string(inside.substr(0, close));
  }
  std::size_t end = path.size();
  Walk(path, [&](std::size_t i, bool quoted) {
    const char c = path[i];
    if (!quoted && end == path.size() && (IsBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f')) end = i;
  });
  return std::string(path.substr(0, end));
}

}  // namespace ostrane
