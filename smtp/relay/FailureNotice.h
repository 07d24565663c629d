#pragma once

// The notice that tells a sender that a message could not be delivered (for
// now or for good), written as a new queue file addressed to the sender.
//
// Layout: lines 1 to 3 the envelope ("NoDomain", "MAIL-DAEMON@<host>", the
// failed message's sender), then "Date: " with the asctime text (line 4, which
// relaying skips), the To, From and Subject headers, the apology naming the
// recipient, the text for the kind of failure, the footer, and the failed
// message (its first 14 lines after a failure for now in the fresh queue, all
// of it otherwise), between cut marks. The composed lines are stored in wire
// form like every message (a leading "." doubled); the copied message already is.

#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueStatus.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ostrane {

struct DeliveryFailure {
  std::string sender;     // the failed message's envelope sender
  std::string recipient;  // the recipient that failed
  // The failure line: the client's own ("901 ..." / "911 ...") or, with
  // `remoteReply`, the remote host's error reply.
  std::string line;
  bool remoteReply = false;
  std::string lastCommand;  // the command the remote reply answered (empty before any)

  // For good: an own line beginning "91", or a remote reply beginning "5".
  bool Permanent() const;
};

struct NoticeOptions {
  std::string mailHost;    // [System].[Host]; empty: "MAIL-DAEMON" without a domain
  bool partialOriginal = false;  // only the first 14 lines of the failed message
  std::time_t date = 0;    // the notice's date (local time)
  // Written under its pending name: the notice of a message not yet acknowledged.
  QueueFileKind kind = QueueFileKind::kFresh;
};

// The senders that never get a notice: the empty sender ("<>" or nothing),
// and mailer daemons (a sender containing "MAIL-DAEMON" or "MAILER-DAEMON" in
// any case), so that notices never bounce back and forth.
bool IsEmptySender(const std::string& sender);
bool IsMailDaemon(const std::string& sender);

// The notice from its "Date: " line to the end of the footer, as stored.
std::string ComposeNoticeText(const DeliveryFailure& failure, const NoticeOptions& options);

// Writes the notice for the failed message in `queueFilePath` as a new ".QUE"
// file of `queueDir` (under a number that names no other file).
QueueNumberResult WriteFailureNotice(const std::string& queueDir, const std::string& queueFilePath,
                                     const DeliveryFailure& failure, const NoticeOptions& options);

}  // namespace ostrane
