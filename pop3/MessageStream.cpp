#include "pop3/MessageStream.h"

namespace ostrane {
namespace {

bool EndsLine(const std::string& text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

bool MessageStream::Fill(std::string& out, std::size_t budget) {
  if (phase_ == Phase::kEnvelope) {
    // The envelope line, however long, is skipped whole.
    if (!reader_.ReadLine(piece_, MailFileReader::kWholeLine) || !EndsLine(piece_)) {
      // A message of the envelope line only (or nothing readable).
      failed_ = reader_.Failed();
      Finish(out);
      return false;
    }
    phase_ = Phase::kText;
  }
  if (phase_ == Phase::kDone) return false;

  const std::size_t stopAt = out.size() + budget;
  while (out.size() < stopAt) {
    bool more = bodyLines_ ? NextTopPiece(out) : NextWholePiece(out, stopAt - out.size());
    if (!more) {
      Finish(out);
      return false;
    }
  }
  return true;
}

bool MessageStream::NextWholePiece(std::string& out, std::size_t budget) {
  std::size_t before = out.size();
  out.resize(before + budget);
  std::size_t got = 0;
  bool read = reader_.Read(out.data() + before, budget, got);
  out.resize(before + got);
  if (!read) {
    failed_ = reader_.Failed();
    return false;
  }
  if (got > 0) atLineStart_ = out.back() == '\n';
  return true;
}

// One piece of a line (the reader hands long lines out in buffer-sized pieces);
// only a piece that ends a line counts towards the body lines.
bool MessageStream::NextTopPiece(std::string& out) {
  if (inBody_ && atLineStart_ && linesSent_ >= *bodyLines_) return false;
  bool lineStart = atLineStart_;
  if (!reader_.ReadLine(piece_) || piece_.empty()) {
    failed_ = reader_.Failed();
    return false;
  }
  out += piece_;
  atLineStart_ = EndsLine(piece_);
  if (!inBody_) {
    if (lineStart && (piece_ == "\r\n" || piece_ == "\n")) inBody_ = true;
  } else if (atLineStart_) {
    ++linesSent_;
  }
  return true;
}

std::optional<std::int64_t> MessageStream::WholeSize(MailFileReader& reader, std::int64_t storedSize) {
  // The envelope line, read in pieces: a long one is not held whole.
  std::int64_t envelope = 0;
  std::string piece;
  for (;;) {
    if (!reader.ReadLine(piece) || piece.empty()) {
      // No line end at all: Whole() sends nothing but the final dot.
      if (reader.Failed()) return std::nullopt;
      return 0;
    }
    envelope += static_cast<std::int64_t>(piece.size());
    if (EndsLine(piece)) break;
  }
  const std::int64_t text = storedSize - envelope;
  if (text <= 0) return 0;
  char last = 0;
  std::size_t got = 0;
  if (!reader.Seek(MailFileReader::SeekFrom::kStart, storedSize - 1) || !reader.Read(&last, 1, got) || got != 1) {
    return std::nullopt;
  }
  return last == '\n' ? text : text + 2;
}

void MessageStream::Finish(std::string& out) {
  if (failed_) {
    // No final dot: the client must not take the part it got for the whole message.
    phase_ = Phase::kDone;
    return;
  }
  if (!atLineStart_) out += "\r\n";
  out += ".\r\n";
  phase_ = Phase::kDone;
}

}  // namespace ostrane
