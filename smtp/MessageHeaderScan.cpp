/*
 * Scans a message header one line at a time. Take counts Received fields and keeps a bounded copy
 * of the value of an Auto-Submitted or Precedence field, continuation lines included. EndField
 * judges that value when the next field begins or at the empty line that ends the header; lines
 * after that line are ignored. SentAutomatically also judges a field still open at the end of the
 * message, working on a copy so the scan itself is unchanged.
 */
#include "smtp/MessageHeaderScan.h"

#include <cctype>
#include <strings.h>

namespace ostrane {
namespace {

// Field values longer than this are not of the kind looked for.
constexpr std::size_t kMostValueBytes = 256;

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lengths must match first, so "list" never matches a prefix such as "lis".
bool SameWord(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The first word of a field value: comments and parameters ("no; x", "bulk (y)") left out.
std::string_view FirstWord(std::string_view value) {
  std::size_t begin = 0;
  while (begin < value.size() && IsBlank(value[begin])) ++begin;
  std::size_t end = begin;
  while (end < value.size() && !IsBlank(value[end]) && value[end] != ';' && value[end] != '(') ++end;
  return value.substr(begin, end - begin);
}

}  // namespace

// Assigning a fresh object restores every field to its initial state for the next message.
void MessageHeaderScan::Reset() { *this = MessageHeaderScan(); }

void MessageHeaderScan::Take(std::string_view line) {
  if (!inHeader_) return;
  line = WithoutLineEnd(line);
  if (line.empty()) {
    EndField();
    inHeader_ = false;
    return;
  }
  if (IsBlank(line.front())) {
    // The value_.size() check allows one more append after the value is under the bound. For
    // example, with 200 bytes collected, a 300-byte continuation adds 256, giving 456.
    if (field_ != Field::kOther && value_.size() < kMostValueBytes) value_.append(line.substr(0, kMostValueBytes));
    return;
  }
  EndField();
  const std::size_t colon = line.find(':');
  // A line without a colon ends the previous field but opens none, so any continuation lines after
  // it are dropped.
  if (colon == std::string_view::npos) return;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  if (SameWord(name, "Received")) {
    ++received_;
  } else if (SameWord(name, "Auto-Submitted")) {
    field_ = Field::kAutoSubmitted;
  } else if (SameWord(name, "Precedence")) {
    field_ = Field::kPrecedence;
  }
  // The value keeps its leading blanks; FirstWord skips them.
  if (field_ != Field::kOther) value_.assign(line.substr(colon + 1, kMostValueBytes));
}

void MessageHeaderScan::EndField() {
  const std::string_view word = FirstWord(value_);
  // An empty value has an empty first word, which is not "no", so it counts as automatic. "No (x)"
  // gives the word "No" and does not count.
  if (field_ == Field::kAutoSubmitted && !SameWord(word, "no")) automatic_ = true;
  if (field_ == Field::kPrecedence && (SameWord(word, "bulk") || SameWord(word, "list") || SameWord(word, "junk"))) {
    automatic_ = true;
  }
  field_ = Field::kOther;
  value_.clear();
}

bool MessageHeaderScan::SentAutomatically() const {
  if (automatic_) return true;
  // A header cut short by the end of the message still counts.
  MessageHeaderScan rest = *this;
  rest.EndField();
  return rest.automatic_;
}

}  // namespace ostrane
