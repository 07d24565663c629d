#pragma once

// Turns the received bytes of an SMTP connection into command lines and
// message lines.
//
// Command lines come from the session's LineReader under kCommandRule: a line
// ends at CR; LF and NUL bytes are not part of any line. While the session
// collects DATA the assembler takes the raw bytes from the reader instead and
// frames the message itself, because only the exact sequence CR LF "." CR LF
// ends a message: a line framed otherwise (a bare CR or a bare LF before or
// after it, or a NUL inside it) that begins with "." is handed on with
// one more "." in front, as it would have been sent on the wire. No data line
// is therefore ever a lone ".", and no second message can be smuggled into one
// DATA. To see whether LF follows the CR of a data line, the line is held until
// the next byte arrives. The bytes after the end of the message go back to the
// reader, so commands pipelined behind it are handled in order. In a message
// a bare CR or a bare LF ends a line as CR LF does; every message line is
// stored with CR LF.
//
// A line longer than kLineMax characters sets the overflow: its further bytes are
// dropped, and the sink hears of it once at the line's end outside DATA, or at
// the "." that ends the message in DATA (lines in between are only counted).

#include "serverhost/LineReader.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrane {

class SmtpLineSink {
 public:
  virtual ~SmtpLineSink() = default;
  // True while the session collects the lines of a message.
  virtual bool CollectingData() const = 0;
  // False once the session ended: the rest of the bytes are left alone.
  virtual bool Accepting() const = 0;
  // A command line, without its line end.
  virtual void OnCommandLine(const std::string& line) = 0;
  // A message line in its stored form, ending in CR LF.
  virtual void OnDataLine(const std::string& line) = 0;
  // The line that ends the message.
  virtual void OnEndOfData() = 0;
  // An over-long line ended: outside DATA at its own end, in DATA at the end of the message.
  virtual void OnOverflow(bool inData) = 0;
  // A line dropped while an over-long message is being discarded.
  virtual void OnDiscardedLine() = 0;
};

class SmtpLineAssembler {
 public:
  static constexpr std::size_t kLineMax = 4095;
  // How command lines are cut from the received bytes.
  static constexpr LineRule kCommandRule{kLineMax, false, false};

  // Hands every line `input` holds to `sink`, command lines and message lines
  // in turn, until the bytes run out or the sink stops accepting.
  void Drain(LineReader& input, SmtpLineSink& sink);

 private:
  // Frames message bytes; returns how many were used: all of them, or those up
  // to the LF that ended the message (or the sink stopped accepting).
  std::size_t FeedData(std::string_view bytes, SmtpLineSink& sink);
  // Frames one byte; false when the data state is over.
  bool TakeDataByte(char c, SmtpLineSink& sink);
  void FinishDataLine(bool endedByCrLf, SmtpLineSink& sink);
  void StartLine(bool afterCrLf);
  // A command line ended at CR: message bytes (if it starts DATA) follow that CR.
  void AfterCommandLine();

  std::string text_;
  bool overflow_ = false;
  // The current line began right after CR LF.
  bool cleanStart_ = false;
  // A NUL byte was dropped inside the current message line.
  bool strayBytes_ = false;
  // The byte before was the CR that ended a line: an LF now completes a CR LF.
  bool afterCr_ = false;
  // A data line waits for the byte after its CR.
  bool dataLinePending_ = false;
};

}  // namespace ostrane
