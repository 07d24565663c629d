#pragma once

// What the server reads from the header of a message while it receives it:
// how many mail servers the message has passed (its Received lines), and
// whether it says it was sent automatically, which an auto-responder never
// answers (Auto-Submitted other than "no", Precedence bulk, list or junk).
//
// The header ends at the first empty line; a field's continuation lines (those
// beginning with a blank or a tab) belong to it.

#include <string>
#include <string_view>

namespace ostrane {

class MessageHeaderScan {
 public:
  // A message that already carries more Received lines than this has passed
  // through too many mail servers: it is looping, and goes no further.
  static constexpr int kMostReceivedLines = 25;

  void Reset();
  // One message line as stored, with or without its line end.
  void Take(std::string_view line);

  int ReceivedLines() const { return received_; }
  bool TooManyHops() const { return received_ > kMostReceivedLines; }
  bool SentAutomatically() const;

 private:
  // Looks at the value of the field collected so far.
  void EndField();

  enum class Field { kOther, kAutoSubmitted, kPrecedence };
  bool inHeader_ = true;
  int received_ = 0;
  bool automatic_ = false;
  Field field_ = Field::kOther;
  std::string value_;  // the value of an Auto-Submitted or Precedence field, bounded
};

}  // namespace ostrane
