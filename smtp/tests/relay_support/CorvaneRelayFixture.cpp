/*
 * Support for relay tests: builders for message lines and queue-file text, plus a fixture that
 * extends the SMTP server fixture with a second scripted name server for remote.test and a
 * scripted senders' mail host. SetUp runs the base setup first, because it appends to the hosts
 * file and changes the name-server row that the base setup wrote. QueueLeft writes queue files
 * that the server later picks up, and QueueFiles and WaitForEmptyQueue watch what delivery leaves
 * in the queue directory.
 */
#include "smtp/tests/relay_support/CorvaneRelayFixture.h"

#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerFrame.h"
#include "smtp/queue/QueueFileWriter.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ostrane::testing {

namespace {

constexpr std::uint16_t kTypeMx = 15;
constexpr char kDate[] = "Sat, 12 Dec 2026 10:00:00 +0000 UST";

// remote.test has one mail host, mx.remote.test; the addresses are those of
// the test's hosts file; every other question an answer without records.
ScriptedReply RemoteZone(const Bytes& query) {
  DnsReplyBuilder reply = DnsReplyBuilder::For(query);
  // Only the MX question for remote.test gets a mail host; address questions are then answered
  // from the hosts file.
  if (QueryName(query) == kRemoteDomain && QueryType(query) == kTypeMx) reply.Mx(10, "mx.remote.test");
  AnswerFromHostsFile(query, reply);
  return Reply(reply);
}

}  // namespace

std::vector<std::string> MessageLines(const std::string& subject, const std::vector<std::string>& extraHeaders) {
  std::vector<std::string> lines = {
      std::string("Received: from client.test by mail.example.test(Corvane 1.0.0.0) with ESMTP id 0 for ") + kSender +
          "; " + kDate,
      std::string("From: ") + kSender, "To: bob@remote.test", "Subject: " + subject};
  lines.insert(lines.end(), extraHeaders.begin(), extraHeaders.end());
  // The empty line separates the headers from the body; the line starting with two dots stays
  // doubled, as the queue file keeps it.
  lines.insert(lines.end(), {"", "Hello Bob.", "..a line that began with a dot", "Bye."});
  return lines;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string WithRecipients(const std::string& text, const std::string& recipients) {
  const std::size_t third = text.find("\r\n", text.find("\r\n") + 2) + 2;
  const std::size_t fourth = text.find("\r\n", third) + 2;
  return text.substr(0, third) + recipients + "\r\n" + text.substr(fourth);
}

std::string HostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

void CorvaneRelayFixture::SetUp() {
  SmtpServerFixture::SetUp();
  db_.RunScript(std::string("UPDATE [System] SET [NameServer] = '") + kNameServer + "';\n");
  // Appending to the file that the base SetUp bind-mounted makes the new line visible through
  // /etc/hosts.
  std::ofstream(env_.root() / "hosts", std::ios::app) << kRemoteHost << " mx.remote.test\n";
  nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, RemoteZone);
  sendersHost_ = std::make_unique<ScriptedSmtpPeer>(kSendersHost, 25, SmtpScript{});
}

void CorvaneRelayFixture::TearDown() {
  if (server_) {
    // Checked before the base class's stderr check, so a server that has stopped is reported
    // first.
    EXPECT_TRUE(server_->Running()) << server_->Stderr();
  }
  SmtpServerFixture::TearDown();
}

std::uint32_t CorvaneRelayFixture::QueueLeft(const std::vector<std::string>& recipients,
                                             const std::vector<std::string>& message, const std::string& sender) {
  std::string line3;
  // Recipients are joined with commas, for example {"a","b"} gives "a,b".
  for (const std::string& recipient : recipients) line3 += (line3.empty() ? "" : ",") + recipient;
  // Line 1: 127.0.0.1 as inet_addr gives it, the address the message came in on.
  std::vector<std::string> head = {"16777343", sender, line3, std::string("From ???@??? ") + kDate};
  // The head is the four queue lines plus the message's first line, the Received line; the
  // remaining lines go as the body.
  head.push_back(message.front());
  const QueueNumberResult result =
      WriteQueueFile(QueueDir().string(), head, std::vector<std::string>(message.begin() + 1, message.end()));
  EXPECT_TRUE(result.status.ok());
  return result.number;
}

std::string CorvaneRelayFixture::QueueFileText(std::uint32_t number, QueueFileKind kind) const {
  return ReadFile(QueueFile::PathFor(QueueDir().string(), number, kind));
}

std::vector<std::string> CorvaneRelayFixture::QueueFiles() const {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code form yields no entries instead of throwing when the directory is missing, so a
  // missing directory counts as an empty queue.
  for (const auto& entry : std::filesystem::directory_iterator(QueueDir(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".QUE") || name.ends_with(".EUQ")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CorvaneRelayFixture::WaitForEmptyQueue(std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return QueueFiles().empty(); }, timeout);
}


}  // namespace ostrane::testing
