#include "smtp/resolver/Resolver.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "platform/diag/DebugOutput.h"
#include "smtp/address/MailAddress.h"
#include "smtp/resolver/DnsCache.h"
#include "smtp/resolver/HostsFile.h"
#include "smtp/resolver/DnsQueryMessage.h"
#include "smtp/resolver/NameServerConnection.h"

namespace ostrane {
namespace {

constexpr int kMxTries = 3;
// Higher than any preference an answer is expected to carry.
constexpr std::uint16_t kNoPreferenceYet = 32766;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A domain whose first and last characters are digits is a literal address.
bool IsLiteralAddress(const std::string& domain) {
  return !domain.empty() && IsDigit(domain.front()) && IsDigit(domain.back());
}

bool IsDottedAddress(const std::string& text) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

}  // namespace

CResolver::CResolver(std::string nameServer, ResolverOptions options)
    : nameServer_(std::move(nameServer)), options_(std::move(options)) {
  if (!options_.trace) {
    options_.trace = [](const std::string& line) { OutputDebugString(line); };
  }
}

void CResolver::Trace(const std::string& text) const { options_.trace("Resolver: " + text); }

int CResolver::Resolve(const std::string& address, std::vector<std::string>& hosts) {
  const std::size_t first = hosts.size();
  nameServerFailed_ = false;
  lastQueryFailed_ = false;
  int found = -1;
  for (int attempt = 0; attempt < kMxTries && found == -1; ++attempt) found = LookupMX(address);
  Trace("Number of Domains Resolved: " + std::to_string(found));

  if (found <= 0) {
    const bool mxFailed = lastQueryFailed_;
    found = LookupAddress(address);
    Trace("Number of domains resolved by address: " + std::to_string(found));
    nameServerFailed_ = found <= 0 && mxFailed && lastQueryFailed_;
    for (const std::string& result : results_) {
      if (result.empty()) continue;
      hosts.push_back(result);
      Trace("[Result from DNS] " + result);
    }
    return static_cast<int>(hosts.size() - first);
  }

  for (const std::string& result : results_) {
    if (!result.empty()) hosts.push_back(result);
  }
  // The client connects by name: an alias is replaced by its canonical name,
  // not by an address. A literal address is no alias and needs no query.
  for (std::size_t i = first; i < hosts.size(); ++i) {
    if (IsLiteralAddress(hosts[i])) continue;
    if (Query(hosts[i], kDnsTypeCNAME) > 0) {
      hosts[i] = results_.front();
      Trace("[Result from DNS] " + hosts[i]);
    }
  }
  return static_cast<int>(hosts.size() - first);
}

int CResolver::AddressesOf(const std::vector<std::string>& hosts, std::vector<std::string>& addresses) {
  const std::size_t first = addresses.size();
  bool unanswered = false;
  for (const std::string& host : hosts) {
    if (IsDottedAddress(host)) {
      addresses.push_back(host);
      continue;
    }
    // A host the hosts file names is answered there, as the system's
    // resolver would, with no question to the name server.
    if (!options_.hostsFile.empty()) {
      const std::vector<std::string> listed = HostsFileAddresses(host, options_.hostsFile);
      if (!listed.empty()) {
        Trace("[Result from " + options_.hostsFile.string() + "] " + host + " " + listed.front());
        addresses.insert(addresses.end(), listed.begin(), listed.end());
        continue;
      }
    }
    // A name server that left one question unanswered is not asked about
    // the other hosts: each question could wait as long again.
    if (unanswered) continue;
    lastQueryFailed_ = false;
    Query(host, kDnsTypeA);
    unanswered = lastQueryFailed_;
    // An answer may carry the alias records that led to the address: only
    // addresses are kept.
    for (const std::string& result : results_) {
      if (IsDottedAddress(result)) addresses.push_back(result);
    }
  }
  const int found = static_cast<int>(addresses.size() - first);
  nameServerFailed_ = found == 0 && unanswered;
  Trace("Number of mail host addresses: " + std::to_string(found));
  return found;
}

// The domain follows the last "@" outside a quoted local part: "a@b"@host is host's.
std::string CResolver::DomainOf(const std::string& address, bool dropBrackets) {
  const std::size_t at = DomainSeparator(address);
  std::string domain;
  if (at == std::string::npos) return domain;
  for (std::size_t i = at + 1; i < address.size() && !IsSpace(address[i]); ++i) {
    const char c = address[i];
    if (c == '<' || c == '>') continue;
    if (dropBrackets && (c == '[' || c == ']')) continue;
    domain += c;
  }
  return domain;
}

bool CResolver::SplitAddress(const std::string& address, bool dropBrackets) {
  const std::size_t at = DomainSeparator(address);
  localPart_ = address.substr(0, at == std::string::npos ? address.size() : at);
  domain_ = DomainOf(address, dropBrackets);
  return at != std::string::npos;
}

bool CResolver::AnswerLiteralDomain() {
  if (!IsLiteralAddress(domain_)) return false;
  results_.assign(1, domain_);
  cachedName_.clear();   // the results no longer hold the cached answer
  return true;
}

int CResolver::LookupMX(const std::string& address) {
  if (!SplitAddress(address, true)) return 0;
  if (AnswerLiteralDomain()) return 1;
  return Query(domain_, kDnsTypeMX);
}

int CResolver::LookupAddress(const std::string& address) {
  if (!SplitAddress(address, false)) {
    Trace("Invalid Resolver format... ");
    return 0;
  }
  if (AnswerLiteralDomain()) return 1;
  return Query(domain_, kDnsTypeA);
}

int CResolver::Query(const std::string& name, std::uint16_t type) {
  // The answer kept is for one name and one type: an MX answer says nothing
  // about the same name's addresses.
  if (!cachedName_.empty() && cachedName_ == name && cachedType_ == type) {
    return static_cast<int>(results_.size());
  }
  results_.clear();
  cachedName_ = name;
  cachedType_ = type;
  if (options_.cache != nullptr) {
    if (auto kept = options_.cache->Find(name, type)) {
      results_ = std::move(*kept);
      lastQueryFailed_ = false;
      return static_cast<int>(results_.size());
    }
  }
  lastQueryFailed_ = true;

  const std::uint16_t id = NextDnsQueryId();
  const auto query = BuildDnsQuery(id, name, type);
  if (!query) return 0;   // not a name that can be asked for

  NameServerConnection connection(nameServer_, options_,
                                  [this](const std::string& text) { Trace(text); });
  const DnsExchange exchange = connection.Exchange(*query);
  switch (exchange.outcome) {
    case DnsExchange::Outcome::kNotConnected:
      Trace("Error on Connect to DNS!! Error: " + std::to_string(exchange.connectError));
      cachedName_.clear();
      return 0;
    case DnsExchange::Outcome::kReceiveError:
      cachedName_.clear();
      return -1;
    case DnsExchange::Outcome::kReplied:
      break;
  }

  const DnsReply reply = ParseDnsReply(exchange.reply);
  // A reply that is malformed, answers another query or reports an error gives nothing.
  if (reply.wellFormed && reply.isResponse && reply.id == id && reply.rcode == 0) {
    TakeAnswers(reply.answers);
  }
  // Only a proper answer (records, none, or "no such domain") tells about the domain.
  constexpr int kNameError = 3;
  lastQueryFailed_ = !(reply.wellFormed && reply.isResponse && reply.id == id &&
                       (reply.rcode == 0 || reply.rcode == kNameError));
  if (options_.cache != nullptr && !lastQueryFailed_) {
    std::uint32_t ttl = 0;
    for (std::size_t i = 0; i < reply.answers.size(); ++i) {
      ttl = i == 0 ? reply.answers[i].ttl : std::min(ttl, reply.answers[i].ttl);
    }
    options_.cache->Store(name, type, results_, std::chrono::seconds(ttl));
  }
  return static_cast<int>(results_.size());
}

// The most preferred answer so far goes to the front (among equal preferences
// the later one); an answer less preferred than that is appended, so the list
// keeps reply order behind the best one.
void CResolver::TakeAnswers(const std::vector<DnsAnswer>& answers) {
  std::uint16_t best = kNoPreferenceYet;
  for (const DnsAnswer& answer : answers) {
    if (answer.text.empty()) continue;
    if (answer.preference <= best) {
      best = answer.preference;
      results_.insert(results_.begin(), answer.text);
    } else {
      results_.push_back(answer.text);
    }
  }
}

}  // namespace ostrane
