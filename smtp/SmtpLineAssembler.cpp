#include "smtp/SmtpLineAssembler.h"

namespace ostrane {

void SmtpLineAssembler::Drain(LineReader& input, SmtpLineSink& sink) {
  ReceivedLine line;
  while (sink.Accepting()) {
    if (sink.CollectingData()) {
      if (!input.HasUnread()) return;
      std::string bytes = input.TakeUnread();
      std::size_t used = FeedData(bytes, sink);
      if (used < bytes.size()) input.Append(std::string_view(bytes).substr(used));
      continue;
    }
    if (!input.Next(line)) return;
    AfterCommandLine();
    if (line.overflow) {
      sink.OnOverflow(false);
    } else {
      sink.OnCommandLine(line.text);
    }
  }
}

void SmtpLineAssembler::AfterCommandLine() {
  StartLine(false);
  overflow_ = false;
  afterCr_ = true;
  dataLinePending_ = false;
}

std::size_t SmtpLineAssembler::FeedData(std::string_view bytes, SmtpLineSink& sink) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    char c = bytes[at];
    if (afterCr_) {
      afterCr_ = false;
      bool crLf = c == '\n';
      if (dataLinePending_) {
        dataLinePending_ = false;
        FinishDataLine(crLf, sink);
        // The LF of the line that ended the message is part of it; any other byte is the reader's.
        if (!sink.Accepting() || !sink.CollectingData()) return crLf ? at + 1 : at;
      }
      StartLine(crLf);
      if (crLf) {
        ++at;
        continue;
      }
    }
    ++at;
    if (c == '\r') {
      afterCr_ = true;
      dataLinePending_ = true;  // finished when the next byte shows whether LF follows
    } else if (c == '\n') {
      // A bare LF ends a message line as CR LF does (header lines too, so
      // their marks are read); a line it frames never ends the message.
      FinishDataLine(false, sink);
      if (!sink.Accepting() || !sink.CollectingData()) return at;
    } else if (c == '\0') {
      strayBytes_ = true;
    } else if (text_.size() < kLineMax) {
      text_.push_back(c);
    } else {
      overflow_ = true;
    }
  }
  return at;
}

void SmtpLineAssembler::StartLine(bool afterCrLf) {
  text_.clear();
  strayBytes_ = false;
  cleanStart_ = afterCrLf;
}

void SmtpLineAssembler::FinishDataLine(bool endedByCrLf, SmtpLineSink& sink) {
  bool framedByCrLf = cleanStart_ && endedByCrLf && !strayBytes_;
  bool endsMessage = framedByCrLf && text_ == ".";
  if (overflow_ || endsMessage) {
    StartLine(endedByCrLf);
    if (!overflow_) {
      sink.OnEndOfData();
    } else if (endsMessage) {
      overflow_ = false;
      sink.OnOverflow(true);
    } else {
      sink.OnDiscardedLine();
    }
    return;
  }
  // The line is handed on from the assembler's own buffer, which keeps its room for the next line.
  if (!framedByCrLf && !text_.empty() && text_.front() == '.') text_.insert(text_.begin(), '.');
  text_ += "\r\n";
  sink.OnDataLine(text_);
  StartLine(endedByCrLf);
}

}  // namespace ostrane
