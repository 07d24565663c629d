#include "smtp/SmtpLineAssembler.h"

#include <utility>

namespace ostrane {

void SmtpLineAssembler::Feed(std::string_view bytes, SmtpLineSink& sink) {
  for (char c : bytes) {
    if (!sink.Accepting()) return;
    TakeByte(c, sink);
  }
}

void SmtpLineAssembler::TakeByte(char c, SmtpLineSink& sink) {
  if (afterCr_) {
    afterCr_ = false;
    bool crLf = c == '\n';
    if (dataLinePending_) {
      dataLinePending_ = false;
      FinishDataLine(crLf, sink);
    }
    StartLine(crLf);
    if (crLf) return;
  }
  if (c == '\r') {
    EndLine(sink);
    return;
  }
  if (c == '\n' || c == '\0') {
    strayBytes_ = true;
    return;
  }
  if (text_.size() < kLineMax) {
    text_.push_back(c);
  } else {
    overflow_ = true;
  }
}

void SmtpLineAssembler::StartLine(bool afterCrLf) {
  text_.clear();
  strayBytes_ = false;
  cleanStart_ = afterCrLf;
}

void SmtpLineAssembler::EndLine(SmtpLineSink& sink) {
  afterCr_ = true;
  if (sink.CollectingData()) {
    dataLinePending_ = true;  // finished when the next byte shows whether LF follows
    return;
  }
  std::string line = std::move(text_);
  StartLine(false);
  if (overflow_) {
    overflow_ = false;
    sink.OnOverflow(false);
    return;
  }
  sink.OnCommandLine(line);
}

void SmtpLineAssembler::FinishDataLine(bool endedByCrLf, SmtpLineSink& sink) {
  bool framedByCrLf = cleanStart_ && endedByCrLf && !strayBytes_;
  std::string line = std::move(text_);
  StartLine(endedByCrLf);
  bool endsMessage = framedByCrLf && line == ".";
  if (overflow_) {
    if (endsMessage) {
      overflow_ = false;
      sink.OnOverflow(true);
    } else {
      sink.OnDiscardedLine();
    }
    return;
  }
  if (endsMessage) {
    sink.OnEndOfData();
    return;
  }
  if (!framedByCrLf && !line.empty() && line.front() == '.') line.insert(line.begin(), '.');
  line += "\r\n";
  sink.OnDataLine(line);
}

}  // namespace ostrane
