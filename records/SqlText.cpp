/*
 * Builds SQL text from values: counting characters, doubling quotes, and FormatFilterArguments,
 * which walks a printf-like format, checks each conversion against its argument, and writes text
 * escaped and integers in decimal. A mismatch between format and arguments throws
 * std::invalid_argument; a NUL in text throws CDBException.
 */
#include "records/SqlText.h"

#include <algorithm>
#include <stdexcept>

#include "records/DBException.h"

namespace ostrane {

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}


std::string SqlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 2);
  for (char c : text) {
    // NUL is checked before anything is appended for it, so the throw returns no partial text.
    if (c == '\0') throw CDBException("A text value holds a NUL character.");
    if (c == '\'') escaped += '\'';
    escaped += c;
  }
  return escaped;
}

namespace {

// Length of the conversion starting at format[at] ('%' excluded): "s", "d", "ld", ...
std::size_t ConversionLength(std::string_view format, std::size_t at) {
  // Takes up to two 'l' modifiers: "lld" gives 3, "d" gives 1; "ls" throws.
  std::size_t length = 0;
  while (at + length < format.size() && format[at + length] == 'l' && length < 2) ++length;
  if (at + length >= format.size()) throw std::invalid_argument("Filter format ends in a conversion.");
  char kind = format[at + length];
  if (kind == 's' && length > 0) throw std::invalid_argument("Filter format has a bad conversion.");
  if (kind != 's' && kind != 'd' && kind != 'i' && kind != 'u') {
    throw std::invalid_argument("Filter format has an unsupported conversion.");
  }
  return length + 1;
}

}  // namespace

std::string FormatFilterArguments(std::string_view format, std::span<const FilterArgument> arguments) {
  std::string result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      result += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      result += '%';
      ++i;
      continue;
    }
    std::size_t length = ConversionLength(format, i + 1);
    char kind = format[i + length];
    if (next >= arguments.size()) throw std::invalid_argument("Filter format needs more arguments.");
    const FilterArgument& argument = arguments[next++];
    if (kind == 's') {
      // 's' never has a modifier, so format[i + 2] is the character right after it: "Name = '%s'"
      // passes, "Name = %s" throws.
      bool quoted = i > 0 && format[i - 1] == '\'' && i + 2 < format.size() && format[i + 2] == '\'';
      if (!quoted) throw std::invalid_argument("A text conversion must stand between quotes: '%s'.");
      if (!argument.IsText()) throw std::invalid_argument("%s takes text.");
      result += SqlEscape(argument.Text());
    } else {
      if (argument.IsText()) throw std::invalid_argument("An integer conversion takes an integer.");
      // Integers are written in decimal and need no quotes.
      result += std::to_string(argument.Number());
    }
    // Moves i onto the conversion letter; the loop's ++i then steps past it.
    i += length;
  }
  // Arguments left over throw as well, so the format and the argument list must match exactly.
  if (next != arguments.size()) throw std::invalid_argument("Filter format has unused arguments.");
  return result;
}

}  // namespace ostrane
