// CResolver against dnsmasq answering over TCP on 127.0.0.3 port 53 (each
// case runs in its own network namespace).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "smtp/resolver/Resolver.h"
#include "testing/TestEnvironment.h"

extern char** environ;

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr const char* kServer = "127.0.0.3";

// Tries one TCP connection and reports whether it was taken; the socket is closed either way.
bool Accepts(const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &server.sin_addr);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  ::close(fd);
  return connected;
}

class DnsmasqResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pidFile = (temp_.path() / "dnsmasq.pid").string();
    // dnsmasq reads no system files and answers only from these flags: example.test has the MX
    // host mail.example.test at preference 10, and plain.example.test has an address but no MX
    // record.
    std::vector<std::string> args = {
        "/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
        "--conf-file=/dev/null", "--port=53", "--listen-address=127.0.0.3", "--bind-interfaces",
        "--pid-file=" + pidFile, "--user=root",
        "--mx-host=example.test,mail.example.test,10",
        "--host-record=mail.example.test,192.0.2.25",
        "--host-record=plain.example.test,192.0.2.30"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The test's own environment is passed on unchanged.
    ASSERT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls every 20 ms until dnsmasq takes connections on port 53, and fails after 10 s.
    while (!Accepts(kServer, 53)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "dnsmasq does not listen";
      std::this_thread::sleep_for(20ms);
    }
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  ResolverOptions Options() {
    ResolverOptions options;   // the system's "domain" port: 53
    // Trace lines are collected for the assertions instead of going to the debug-output channel.
    options.trace = [this](const std::string& line) { traces_.push_back(line); };
    return options;
  }

  ostrane::testing::ScopedTempDir temp_;
  pid_t pid_ = 0;
  std::vector<std::string> traces_;
};

TEST_F(DnsmasqResolverTest, ResolvesMxHostsAndAddresses) {
  CResolver resolver(kServer, Options());
  std::vector<std::string> hosts;
  // Resolve gives only the MX host; its address comes from the separate LookupAddress below.
  EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 1);
  EXPECT_THAT(hosts, ElementsAre("mail.example.test"));

  EXPECT_EQ(resolver.LookupAddress("postmaster@mail.example.test"), 1);
  EXPECT_THAT(resolver.Results(), ElementsAre("192.0.2.25"));
}

TEST_F(DnsmasqResolverTest, FallsBackToTheAddressOfADomainWithoutMx) {
  CResolver resolver(kServer, Options());
  std::vector<std::string> hosts;
  EXPECT_EQ(resolver.Resolve("user@plain.example.test", hosts), 1);
  EXPECT_THAT(hosts, ElementsAre("192.0.2.30"));
  // The trace shows that the MX lookup found nothing before the address fallback gave the one
  // host.
  EXPECT_THAT(traces_, ::testing::Contains("Resolver: Number of Domains Resolved: 0"));
}

}  // namespace
}  // namespace ostrane
