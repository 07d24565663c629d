/*
 * Keeps the two managed servers' fixed descriptions and finds one by its service word, which is
 * passed through ToLowerAscii and then compared with each entry's word in turn, Corvane first.
 */
#include "remoteadmin/server/ManagedServers.h"

#include "remoteadmin/server/AdminArguments.h"

namespace ostrane::dunmere {
namespace {

constexpr ManagedServer kCorvane{"corvane", "Corvane", "Corvane Server", "CORVANE", "corvane",
                                 "- Could not restart Mail Service.(Corvane)\r\n"};
constexpr ManagedServer kSellivo{"sellivo", "Sellivo", "Sellivo Server", "SELLIVO", "sellivo",
                                 "- Could not restart POP Service.(Sellivo)\r\n"};

}  // namespace

const ManagedServer& CorvaneServer() { return kCorvane; }
const ManagedServer& SellivoServer() { return kSellivo; }

const ManagedServer* FindManagedServer(std::string_view word) {
  std::string lower = ToLowerAscii(word);
  for (const ManagedServer* server : {&kCorvane, &kSellivo}) {
    if (lower == server->word) return server;
  }
  // A word matching neither entry, including an empty one, yields nullptr.
  return nullptr;
}

}  // namespace ostrane::dunmere
