#pragma once

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace ostrane {

// Characters of UTF-8 text as a text column's limit of 255 counts them: every
// byte that does not continue a sequence.
std::size_t CharacterCount(std::string_view utf8);

// Text made safe to stand between single quotes in a filter or statement: every
// "'" is doubled, so "o'brien" becomes "o''brien" and matches only itself.
// A NUL character cannot be part of SQL text; it throws CDBException.
std::string SqlEscape(std::string_view text);

// One argument of FormatFilter: text or an integer.
class FilterArgument {
 public:
  FilterArgument(std::string_view text) : m_text(text), m_isText(true) {}
  FilterArgument(const std::string& text) : m_text(text), m_isText(true) {}
  FilterArgument(const char* text) : m_text(text), m_isText(true) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FilterArgument(T number) : m_number(static_cast<long long>(number)) {}

  bool IsText() const { return m_isText; }
  std::string_view Text() const { return m_text; }
  long long Number() const { return m_number; }

 private:
  std::string_view m_text;
  long long m_number = 0;
  bool m_isText = false;
};

std::string FormatFilterArguments(std::string_view format, std::span<const FilterArgument> arguments);

// printf-like building of filters and statements from untrusted values:
//   FormatFilter("UserName = '%s' and DomainID = %ld", name, domainId)
// %s takes text, written escaped, and must stand between single quotes ('%s');
// %d, %i, %u, %ld, %lu, %lld, %llu take integers; %% is a percent sign. A conversion
// that does not fit its argument, or a wrong number of arguments, throws
// std::invalid_argument (a programming error, not bad input).
template <typename... Args>
std::string FormatFilter(std::string_view format, const Args&... arguments) {
  const std::array<FilterArgument, sizeof...(Args)> list{FilterArgument(arguments)...};
  return FormatFilterArguments(format, list);
}

}  // namespace ostrane
