#include "smtp/relay/MessageBodyReader.h"

namespace ostrane {
namespace {

constexpr std::size_t kReadPiece = 1024;

bool EndsWithLineFeed(const std::string& text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

bool MessageBodyReader::Open(const std::string& path, int skipLines) {
  pending_.clear();
  continuation_ = false;
  atEnd_ = false;
  if (!reader_.Open(path)) return false;
  std::string skipped;
  for (int i = 0; i < skipLines; ++i) {
    if (!reader_.ReadLine(skipped, MailFileReader::kWholeLine) || !EndsWithLineFeed(skipped)) {
      atEnd_ = true;  // the file ends within its envelope: no message
      break;
    }
  }
  return true;
}

void MessageBodyReader::Fill() {
  std::string piece;
  // A line as stored may hold one character more than the limit: the dot its
  // sender added before a leading ".".
  while (!atEnd_ && !EndsWithLineFeed(pending_) && pending_.size() <= kMaxLineLength + 3) {
    if (!reader_.ReadLine(piece, kReadPiece)) {
      atEnd_ = true;
      break;
    }
    pending_ += piece;
  }
}

bool MessageBodyReader::NextLine(std::string& out) {
  Fill();
  if (pending_.empty()) return false;
  std::size_t contentLength = pending_.size();
  const bool whole = EndsWithLineFeed(pending_);
  if (whole) --contentLength;
  if ((whole || atEnd_) && contentLength > 0 && pending_[contentLength - 1] == '\r') --contentLength;
  // The limit counts the text before dot-stuffing: a stored line that begins
  // with "." carries its sender's added dot, and a continuation that begins
  // with "." gets one here; neither dot takes room from the text.
  const bool stuffedBySender = !continuation_ && pending_[0] == '.';
  const bool addDot = continuation_ && pending_[0] == '.';
  const std::size_t room = stuffedBySender ? kMaxLineLength + 1 : kMaxLineLength;
  out.clear();
  if (addDot) out.push_back('.');
  if (contentLength <= room && (whole || atEnd_)) {
    out.append(pending_, 0, contentLength);
    pending_.clear();
    continuation_ = false;
  } else {
    out.append(pending_, 0, room);
    pending_.erase(0, room);
    continuation_ = true;
  }
  out += "\r\n";
  return true;
}

}  // namespace ostrane
