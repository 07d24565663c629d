#pragma once

// What the outgoing queue and its delivering clients need to know, handed in
// by the main window that owns them (read once from the database at start).

#include "smtp/resolver/ResolverOptions.h"

#include <chrono>
#include <functional>
#include <string>

namespace ostrane {

// Longest waits of the delivering client for the remote host (RFC 5321,
// section 4.5.3.2). A wait that runs out is a failure for now.
struct RelayTimeouts {
  std::chrono::milliseconds greeting{std::chrono::minutes(5)};   // connection and the 220 greeting
  std::chrono::milliseconds command{std::chrono::minutes(5)};    // replies to HELO, MAIL, RCPT and QUIT
  std::chrono::milliseconds dataCommand{std::chrono::minutes(2)};  // the reply to DATA
  std::chrono::milliseconds dataBlock{std::chrono::minutes(3)};  // each block of the body to be taken
  std::chrono::milliseconds dataEnd{std::chrono::minutes(10)};   // the reply after the final "."
};

using RelayLineSink = std::function<void(const std::string& text)>;

struct RelaySettings {
  std::string queueDir;    // [Admin].[QueDir]
  long retryMinutes = 1;   // [Admin].[CheckQue]; see RetryInterval()
  std::string nameServer;  // [System].[NameServer]
  std::string mailHost;    // [System].[Host]: the domain notices come from ("MAIL-DAEMON@<host>")
  std::string heloName;    // the name given in HELO; empty: this machine's host name
  unsigned smtpPort = 25;  // port of the remote mail hosts
  bool debug = false;      // the scheduler's trace lines ("debugmode")
  // A message still failing for now after this long in the queue is given up
  // ([Admin].[UndeliveredTime] and [UndeliveredType], see UndeliveredAfter);
  // 0: never.
  std::chrono::seconds undeliveredAfter{0};

  ResolverOptions resolver;  // name server port, time-outs and trace of the DNS lookups
  RelayTimeouts timeouts;

  // The scheduler's trace lines, without the window's prefix (the main window
  // passes its WriteFrameLog). Empty: "Corvane: <text>" on the debug channel.
  RelayLineSink frameLog;
  // The delivering clients' trace lines as they are ("MailCarrier(QUE): ...").
  // Empty: the debug channel.
  RelayLineSink carrierLog;
  // A server message box. Empty: ServerMessageBox("Corvane", text).
  RelayLineSink messageBox;

  // The time between two runs of the delayed queue: retryMinutes, at least 1
  // minute (an interval of 0 would retry without pause).
  std::chrono::milliseconds RetryInterval() const;
  // The time of "Undelivered after:" from its count and its unit (0 days,
  // 1 hours, 2 months of 30 days; another unit counts as days); 0 (never)
  // for a count of 0 or less. Too large a count means a time far ahead.
  static std::chrono::seconds UndeliveredAfter(long count, int unit);
  // heloName, or this machine's host name when it is empty.
  std::string HeloName() const;

  // Hand a line to frameLog, carrierLog or messageBox, or to their defaults.
  void FrameLog(const std::string& text) const;
  void CarrierLog(const std::string& line) const;
  void MessageBox(const std::string& text) const;
};

}  // namespace ostrane
