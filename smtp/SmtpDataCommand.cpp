// DATA, the spool file and the end of a message.
//
// The spool is the message in queue-file form (QueueFile.h): MAIL writes its
// lines 1 and 2, DATA its lines 3 to 5, and every received line follows. At the
// final "." the message is queued for its remote recipients first, its forward
// copies and automatic replies are written (none of these files is announced
// yet), then it is appended to the local mailboxes; only when all of it worked
// are the queue files handed to delivery and the message accepted.

#include "smtp/MailSession.h"

#include "mailstore/StoreStatus.h"

#include "serverhost/TraceLog.h"
#include "smtp/address/MailAddress.h"
#include "smtp/MainFrame.h"
#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueFileWriter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ostrane {
namespace {

// Message lines gather in memory up to this many bytes before they are written.
constexpr std::size_t kSpoolWriteChunk = 64 * 1024;

// The spool is written and read back (for local delivery) through one
// descriptor; writes always go to its end.
int OpenForAppend(const std::string& path, int extraFlags) {
  return ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | extraFlags, 0600);
}

}  // namespace

std::string CMailSession::ReceivingAddressNumber() const {
  return std::to_string(static_cast<std::uint32_t>(inet_addr(receivingAddress_.c_str())));
}

std::string CMailSession::ReceivedLine(const std::string& forWhom) const {
  return "Received: from " + heloText_ + "by " + localHost_ + "(Corvane " + frame_.Version() +
         ") with ESMTP id 0 for " + forWhom + "; " + FormatDate();
}

// A full disk may pass, and so may a domain directory that is missing (the
// administrator may still make it): the sender is told to try again later, not
// to give up.
void CMailSession::ReplySpoolFailure(int sysError) {
  if (sysError == ENOENT || sysError == ENOTDIR) {
    const std::string directory = spoolPath_.substr(0, spoolPath_.find_last_of('/'));
    WriteSessionLog("The directory %s is missing: no message can be taken for it\n", directory.c_str());
    SendReply("%s", kLocalError);
  } else if (IsTemporaryError(sysError)) {
    SendReply("%s", kLocalError);
  } else {
    SendReply("500 Unknown error while creating message buffer.\r\n");
  }
  if (switches_.logErrors) LogError("Unknown error while creating message buffer.");
}

// Lines 1 and 2: the receiving address and the sender. The file stays open for
// the rest of the message (DATA, its lines, local delivery): one open per message.
bool CMailSession::CreateSpool() {
  CloseSpool();
  spool_.Reset(OpenSpool(O_CREAT | O_TRUNC));
  if (!spool_) return false;
  std::string head = ReceivingAddressNumber() + "\r\n" + (sender_.empty() ? "<>" : sender_) + "\r\n";
  if (WriteAll(spool_.Get(), head.data(), head.size())) return true;
  const int writeError = errno;
  CloseSpool();
  errno = writeError;  // for the caller's reply
  return false;
}

void CMailSession::CmdData() {
  if (state_ < kStateRecipients || accepted_ == 0) {
    SendReply("503 Bad Sequence of Commands.\r\n");
    return;
  }
  // The spool MAIL opened; opened again only when it was closed meanwhile.
  spoolPending_.clear();
  int openError = 0;
  if (!spool_) {
    spool_.Reset(OpenSpool(0));
    openError = errno;
  }
  std::string head;
  if (!remote_.empty()) {
    head += JoinAddressList(remote_) + "\r\n";
  } else if (!local_.empty()) {
    head += "LocalUser\r\n";
  }
  spoolHasRecipientLine_ = !head.empty();
  head += "From ???@??? " + FormatDate() + "\r\n";
  head += ReceivedLine(sender_) + "\r\n";
  if (!spool_) {
    ReplySpoolFailure(openError);
    return;
  }
  if (!WriteAll(spool_.Get(), head.data(), head.size())) {
    const int writeError = errno;
    CloseSpool();
    ReplySpoolFailure(writeError);
    return;
  }
  SendReply("354 Enter mail, end with \".\" on a line by itself.\r\n");
  header_.Reset();
  state_ = kStateData;
  spoolOpenAtFirstLine_ = false;
  spoolWriteFailed_ = false;
}

void CMailSession::WriteDataLine(const std::string& line) {
  header_.Take(line);
  if (spoolOpenAtFirstLine_ || !spool_) {
    spool_.Reset(OpenSpool(O_CREAT));
    if (!spool_) {
      if (switches_.logErrors) LogError("Couldn't open users mailbox to write data.");
      spoolWriteFailed_ = true;  // the message fails at its end
      return;
    }
    spoolOpenAtFirstLine_ = false;
  }
  spoolPending_ += line;
  if (spoolPending_.size() >= kSpoolWriteChunk) FlushSpool();
}

bool CMailSession::FlushSpool() {
  if (spoolPending_.empty()) return !spoolWriteFailed_;
  if (!spool_ || !WriteAll(spool_.Get(), spoolPending_.data(), spoolPending_.size())) spoolWriteFailed_ = true;
  spoolPending_.clear();
  return !spoolWriteFailed_;
}

void CMailSession::CloseSpool() {
  spoolPending_.clear();
  spool_.Reset();
}

int CMailSession::OpenSpool(int extraFlags) {
  if (!spoolOnDisk_ && (extraFlags & O_CREAT) != 0) frame_.Spools().Claim(spoolPath_);
  int fd = OpenForAppend(spoolPath_, extraFlags);
  if (fd >= 0) {
    if ((extraFlags & O_CREAT) != 0) spoolOnDisk_ = true;
    spoolEmpty_ = false;
  }
  return fd;
}

void CMailSession::DeleteSpool() {
  if (!spoolOnDisk_ || spoolEmpty_) return;
  // Emptied through the open descriptor when there is one, before it closes:
  // a file emptied and written again is otherwise sent to the disk when it
  // closes (the file system's guard for files replaced by truncating them),
  // and emptying it by name afterwards waits for that write.
  spoolEmpty_ = spool_ ? ::ftruncate(spool_.Get(), 0) == 0 : ::truncate(spoolPath_.c_str(), 0) == 0;
  if (!spoolEmpty_) spoolOnDisk_ = false;
}

void CMailSession::RetireSpool() {
  if (!spoolOnDisk_) return;
  spoolOnDisk_ = false;
  frame_.Spools().Keep(spoolPath_, spoolEmpty_);
}

void CMailSession::EndOfMessage() {
  // The spool stays open until the message is delivered: delivery reads it
  // through the same descriptor.
  bool written = FlushSpool();
  auto finish = [this](const char* reply) {
    SendReply("%s", reply);
    state_ = kStateMessageDone;
    DeleteSpool();
    silentReset_ = true;
    CmdRset();  // closes the spool
  };
  if (!written) {
    finish(kLocalError);
    return;
  }
  if (header_.TooManyHops()) {
    // A message that has passed this many servers is looping: it goes no further.
    WriteSessionLog("Refused a message with %d Received lines\n", header_.ReceivedLines());
    finish("554 Too many hops: the message has passed through too many mail servers (a mail loop?).\r\n");
    return;
  }

  // Every queue file of the message is written under its pending name and
  // renamed to its queue name only once the message is taken: a session that
  // ends before its answer leaves nothing that would be sent after a restart.
  std::optional<std::uint32_t> queued;
  if (!remote_.empty()) {
    QueueNumberResult result = QueueSpoolFile(frame_.QueueDirectory(), spoolPath_, QueueFileKind::kPending);
    if (!result.status.ok()) {
      WriteSessionLog("Could not queue the message for its remote recipients\n");
      finish(kLocalError);
      return;
    }
    queued = result.number;
  }
  auto unqueue = [&] {
    if (queued) ::unlink(QueueFile::PathFor(frame_.QueueDirectory(), *queued, QueueFileKind::kPending).c_str());
    DiscardCopies();
  };
  // Forward copies and automatic replies are written before anything is
  // delivered: one that cannot be written refuses the message for now.
  if (!PrepareCopies()) {
    WriteSessionLog("Could not queue a forward copy or an automatic reply\n");
    unqueue();
    finish(kLocalError);
    return;
  }
  if (!local_.empty()) {
    if (const char* failure = DeliverLocal()) {
      // Nobody was told of the queue files yet: the whole message is refused.
      unqueue();
      if (frame_.StopRequested().load()) {
        // The wait was ended by the server's stop: the client is told so.
        ForceEnd(frame_.Profile().idle.forcedReply);
        return;
      }
      finish(failure);
      return;
    }
  }
  std::vector<std::uint32_t> numbers;
  if (queued) numbers.push_back(*queued);
  CopyNumbers(numbers);
  if (!PromotePendingFiles(frame_.QueueDirectory(), numbers).ok()) {
    // Not seen in practice (a rename within one directory): the copies are
    // dropped rather than sent for a message refused.
    WriteSessionLog("Could not queue the copies of the message\n");
    for (std::uint32_t number : numbers) {
      ::unlink(QueueFile::PathFor(frame_.QueueDirectory(), number, QueueFileKind::kFresh).c_str());
    }
    unqueue();
    finish(kLocalError);
    return;
  }
  if (queued) frame_.AppendFresh(*queued);
  ReleaseCopies();

  SendReply("250 Message Accepted for Delivery.\r\n");
  state_ = kStateMessageDone;
  if (switches_.logDataTransfer) LogEvent(event_action::kData);
  DeleteSpool();
  silentReset_ = true;
  CmdRset();  // closes the spool
}

}  // namespace ostrane
