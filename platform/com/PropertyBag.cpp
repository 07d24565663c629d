/*
 * Keeps named values in the order they were written and converts them to and from line-based text.
 * A name written twice keeps its first position and takes the latest value.
 */
#include "platform/com/PropertyBag.h"

#include <charconv>
#include <sstream>

namespace ostrane::com {

std::optional<Variant> PropertyBag::Read(const std::string& name) const {
  for (const auto& [n, v] : entries_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

void PropertyBag::Write(const std::string& name, const Variant& value) {
  for (auto& [n, v] : entries_) {
    if (n == name) {
      v = value;
      return;
    }
  }
  entries_.emplace_back(name, value);
}

std::string PropertyBag::ToText() const {
  std::string text;
  for (const auto& [name, value] : entries_) {
    // A name holding '=' or a line break could not be read back, so it is left out. Empty values
    // match neither type and write nothing.
    if (name.find_first_of("=\r\n") != std::string::npos) continue;
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      text += name + "=i:" + std::to_string(*number) + "\n";
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      if (s->find_first_of("\r\n") != std::string::npos) continue;  // one value, one line
      text += name + "=s:" + *s + "\n";
    }
  }
  return text;
}

PropertyBag PropertyBag::FromText(const std::string& text) {
  PropertyBag bag;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto equals = line.find('=');
    // A line needs a nonempty name, '=', a type letter and ':'; "n=s:" passes and gives an empty
    // string.
    if (equals == 0 || equals == std::string::npos || line.size() < equals + 3 || line[equals + 2] != ':') continue;
    std::string name = line.substr(0, equals);
    std::string data = line.substr(equals + 3);
    if (line[equals + 1] == 's') {
      bag.Write(name, data);
    } else if (line[equals + 1] == 'i') {
      std::int32_t number = 0;
      auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), number);
      // Only a whole number in range is kept: "i:12x" or a value beyond 32 bits is dropped.
      if (error == std::errc() && end == data.data() + data.size()) bag.Write(name, number);
    }
  }
  return bag;
}

}  // namespace ostrane::com
