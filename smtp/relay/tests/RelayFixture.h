#pragma once

// Drives the outgoing queue on an event loop of the test thread against real
// peers in the test's own network namespace: remote mail hosts on 127.0.0.2
// (and more), the senders' mail host on 127.0.0.4 (which receives the
// notices), a scripted name server on 127.0.0.3.

#include "platform/loop/EventLoop.h"
#include "smtp/queue/QueueFile.h"
#include "smtp/relay/OutgoingQueue.h"
#include "smtp/relay/tests/ScriptedSmtpPeer.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::testing {

inline constexpr const char* kRemoteHost = "127.0.0.2";
inline constexpr const char* kNameServer = "127.0.0.3";
inline constexpr const char* kSendersHost = "127.0.0.4";
inline constexpr const char* kSender = "alice@[127.0.0.4]";
inline constexpr const char* kRecipient = "bob@[127.0.0.2]";
inline constexpr const char* kMailHost = "corvane.test";
inline constexpr const char* kHeloName = "relay.test";

// The standard message after a queue file's first four lines: its Received
// line, headers and body as stored (a dot-stuffed line included).
std::vector<std::string> StandardMessage();
// Lines joined with CR LF after each.
std::string Lines(const std::vector<std::string>& lines);

class RelayFixture : public ::testing::Test {
 protected:
  RelayFixture();
  ~RelayFixture() override;

  // A new fresh queue file; its number.
  std::uint32_t Queue(const std::string& sender, const std::vector<std::string>& recipients,
                      const std::vector<std::string>& message = StandardMessage());
  std::string QueuePath(std::uint32_t number, QueueFileKind kind) const;
  bool Exists(std::uint32_t number, QueueFileKind kind) const;
  std::string ReadQueueFile(std::uint32_t number, QueueFileKind kind) const;
  // Names of the .QUE and .EUQ files of the queue directory.
  std::vector<std::string> QueueFiles() const;

  // Makes the queue (with the settings as they are then).
  COutgoingQueue& Queue();
  // Runs the loop until `done` (at most `limit` of real time); false on time-out.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
  void RunFor(std::chrono::milliseconds duration);
  // Starts the fresh / delayed run and runs the loop until it is idle.
  void DeliverFresh();
  void DeliverDelayed();

  // The notices the senders' host received: their data as received.
  std::vector<SmtpTranscript> Notices() const;
  // What a notice looks like on the wire from its To line to its final ".".
  static std::string NoticeOnWire(const std::string& recipient, const std::string& failureText,
                                  const std::string& original);
  static std::string WholeOriginal(const std::vector<std::string>& message);
  static std::string PartialOriginal(const std::vector<std::string>& message);

  ScopedTempDir queueDir_;
  RelaySettings settings_;
  EventLoop loop_;
  std::unique_ptr<ScriptedDnsServer> nameServer_;
  std::unique_ptr<ScriptedSmtpPeer> sendersHost_;
  std::vector<std::string> carrierLines_;
  std::vector<std::string> frameLines_;

 private:
  std::unique_ptr<COutgoingQueue> queue_;
};

}  // namespace ostrane::testing
