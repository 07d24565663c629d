// Throughput of the SMTP server: N messages of 4 KiB, one local recipient
// each (a mailbox of its own per session), sent over M parallel sessions to a real corvane on a private database
// with every event-log switch on. Prints messages per second.
//
// Runs inside a private network and mount namespace (see run-bench.sh):
// it binds its own /etc/hosts so the test domain resolves to 127.0.0.1.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <vector>

namespace {

using namespace ostrane::testing;

constexpr unsigned kPort = 2525;

std::string Ask(LineClient& client, const std::string& command) {
  if (!client.Send(command)) return {};
  return client.ReadLine(std::chrono::seconds(30)).value_or("");
}

std::string Body() {
  std::string body = "Subject: benchmark\r\n\r\n";
  while (body.size() < 4096 - 80) body += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\r\n";
  return body + ".\r\n";
}

std::atomic<long long> stepMicros[4];

// Sends `count` messages on a greeted session; returns the number accepted.
int RunSession(LineClient& client, int count, int session) {
  const std::string body = Body();
  const std::string recipient = "RCPT TO:<bench" + std::to_string(session) + "@example.test>\r\n";
  int accepted = 0;
  auto expect = [](const std::string& reply, const char* start) {
    if (reply.rfind(start, 0) == 0) return true;
    std::fprintf(stderr, "unexpected reply: %s\n", reply.empty() ? "<none>" : reply.c_str());
    return false;
  };
  // Time spent waiting for each reply, for the breakdown of one session.
  auto timed = [&](int step, const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    std::string reply = Ask(client, command);
    stepMicros[step] += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    return reply;
  };
  for (int i = 0; i < count; ++i) {
    if (!expect(timed(0, "MAIL FROM:<bench@sender.test>\r\n"), "250 OK")) break;
    if (!expect(timed(1, recipient), "250 OK")) break;
    if (!expect(timed(2, "DATA\r\n"), "354 ")) break;
    if (expect(timed(3, body), "250 Message Accepted for Delivery.")) ++accepted;
  }
  Ask(client, "QUIT\r\n");
  return accepted;
}

}  // namespace

int main(int argc, char** argv) {
  int messages = argc > 1 ? std::atoi(argv[1]) : 4000;
  std::vector<int> sessionCounts;
  for (int i = 2; i < argc; ++i) sessionCounts.push_back(std::atoi(argv[i]));
  if (sessionCounts.empty()) sessionCounts = {1, 8, 32};

  for (int sessions : sessionCounts) {
    IsolatedRunEnvironment env;
    TestDatabase db;
    FirstInstallation values;
    values.smtpPort = kPort;
    values.domainName = "example.test";
    db.SeedFirstInstallation(values);
    // One mailbox per session.
    for (int s = 0; s < sessions; ++s) {
      std::string name = "bench" + std::to_string(s);
      db.RunScript("INSERT INTO [Users] ([UserName], [Password], [Type]) VALUES ('" + name + "', 'pw', 0);\n"
                   "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 1);\n");
    }
    auto hosts = env.root() / "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 example.test\n";
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      std::perror("bind /etc/hosts (run through run-bench.sh)");
      return 1;
    }
    ServerProcess server(BinDir() / "corvane", {}, env.root() / "stderr.txt");
    if (!WaitUntil([] { return IsListening(kPort); })) {
      std::fprintf(stderr, "corvane did not start: %s\n", server.Stderr().c_str());
      return 1;
    }

    // The sessions connect one after the other (the listener's backlog is 5),
    // then all send at once.
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int s = 0; s < sessions; ++s) {
      auto client = std::make_unique<LineClient>("127.0.0.1", kPort);
      if (!client->Connected() || !client->ReadLine() || Ask(*client, "HELO bench\r\n").rfind("250 ", 0) != 0) {
        std::fprintf(stderr, "session %d could not start\n", s);
        return 1;
      }
      clients.push_back(std::move(client));
    }
    std::atomic<int> accepted{0};
    for (auto& micros : stepMicros) micros = 0;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
      int share = messages / sessions + (s < messages % sessions ? 1 : 0);
      threads.emplace_back([&, share, s] { accepted += RunSession(*clients[s], share, s); });
    }
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%2d sessions: %d of %d messages in %.2f s = %.0f msg/s\n", sessions, accepted.load(), messages,
                seconds, accepted.load() / seconds);
    if (accepted > 0) {
      std::printf("            per message and session: MAIL %lld us, RCPT %lld us, DATA %lld us, text and . %lld us\n",
                  stepMicros[0].load() / accepted, stepMicros[1].load() / accepted, stepMicros[2].load() / accepted,
                  stepMicros[3].load() / accepted);
    }
    std::fflush(stdout);
    ::umount("/etc/hosts");
  }
  return 0;
}
