/*
 * Reads and writes admin-protocol lines through one LineClient connected to the admin port on
 * loopback. Command sends a line and collects a fixed number of replies in order, so the greeting
 * must be read first or it becomes the first reply; Login and Lock wrap Command with gtest checks.
 */
#include "remoteadmin/server/tests/support/AdminClient.h"

#include <gtest/gtest.h>

namespace ostrane::dunmere::testing {

AdminClient::AdminClient(const std::string& localAddress) : line_("127.0.0.1", kAdminPort, localAddress) {}

std::string AdminClient::ReadLine(std::chrono::milliseconds timeout) {
  auto line = line_.ReadLine(timeout);
  // When no line arrives within the timeout, kNoLine is returned, so a missing reply shows as that
  // text in a comparison.
  if (!line) return kNoLine;
  if (line->size() >= 2 && line->compare(line->size() - 2, 2, "\r\n") == 0) line->resize(line->size() - 2);
  return *line;
}

std::string AdminClient::Greeting() { return ReadLine(); }

std::vector<std::string> AdminClient::Command(const std::string& command, std::size_t count,
                                              std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  // A failed send returns no lines, which fails any comparison with an expected reply.
  if (!line_.Send(command + "\r\n")) return lines;
  // Each missing reply becomes a kNoLine entry, so a successful send always yields `count`
  // elements.
  for (std::size_t i = 0; i < count; ++i) lines.push_back(ReadLine(timeout));
  return lines;
}

void AdminClient::Login(const std::string& user, const std::string& password) {
  EXPECT_EQ(Command("USER " + user, 1), std::vector<std::string>{"+ User identified. Please enter PASS"});
  // The answer to a password waits for its turns (an address's and an account's), longer on a busy machine.
  auto reply = Command("PASS " + password, 1, std::chrono::seconds(30));
  // No lines means the send failed; stopping here keeps reply[0] from being read out of range.
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_TRUE(reply[0] == "+ Full Admin Server Secured.... ready to proceed." ||
              reply[0] == "+ Admin Server Secured.... ready to proceed.")
      << reply[0];
}

void AdminClient::Lock(int number, const std::string& domainName) {
  EXPECT_EQ(Command("DOMAIN " + std::to_string(number), 1),
            std::vector<std::string>{"+ Domain \"" + domainName + "\" locked and ready."});
}

}  // namespace ostrane::dunmere::testing
