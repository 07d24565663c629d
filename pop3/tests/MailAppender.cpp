// Test helper: appends messages to a mailbox through the mail store, as local
// delivery does, from a process of its own.
//
//   pop3_mail_appender <domain dir> <user> <file>...
//       appends each file's bytes as one message;
//   pop3_mail_appender <domain dir> <user> --generate <count> <tag> [<pause ms>]
//       appends <count> generated messages "<tag>-<n>" (GeneratedMessage.h),
//       one after the other with the pause between them, printing each one's
//       name once it is stored.

#include "pop3/tests/support/GeneratedMessage.h"
#include "mailstore/MailboxAppend.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace ostrane;

bool Append(const MailboxFile& mailbox, const std::string& text) {
  AppendResult result = AppendMessage(mailbox, MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(60)));
  if (!result.status.ok()) {
    std::cerr << "append failed: " << StoreErrorName(result.status.error) << " " << result.status.sysError << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: pop3_mail_appender <dir> <user> (<file>... | --generate <count> <tag> [<pause ms>])\n";
    return 2;
  }
  auto mailbox = MailboxFile::For(argv[1], argv[2]);
  if (!mailbox) return 2;
  if (std::string(argv[3]) == "--generate" && (argc == 6 || argc == 7)) {
    int count = std::atoi(argv[4]);
    auto pause = std::chrono::milliseconds(argc == 7 ? std::atoi(argv[6]) : 0);
    for (int n = 1; n <= count; ++n) {
      if (n > 1) std::this_thread::sleep_for(pause);
      if (!Append(*mailbox, ostrane::testing::GeneratedMessage(argv[5], n))) return 1;
      std::printf("%s-%d\n", argv[5], n);
      std::fflush(stdout);
    }
    return 0;
  }
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || !Append(*mailbox, text.str())) return 1;
  }
  return 0;
}
