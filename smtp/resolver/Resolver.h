#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "smtp/resolver/DnsReplyParser.h"
#include "smtp/resolver/ResolverOptions.h"

namespace ostrane {

// Finds the mail hosts of a recipient address by asking one name server over
// TCP. Every query opens and closes its own blocking socket; the answer of the
// last query (one name and type) is kept and given again without asking.
// A resolver lives for one lookup of its user; it is not shared across threads.
class CResolver {
 public:
  // `nameServer`: the name server's dotted IPv4 address or host name.
  explicit CResolver(std::string nameServer, ResolverOptions options = {});

  // Appends the mail hosts of `address` (user@domain) to `hosts` in the order
  // to try them: the MX hosts, each alias replaced by its canonical name, or,
  // when the domain has no MX host, its IPv4 addresses; a literal address
  // domain is its own only host. Returns the number of hosts appended.
  int Resolve(const std::string& address, std::vector<std::string>& hosts);
  // True when the last Resolve found no host because the name server gave no
  // usable answer (no connection, time-out, malformed reply), as opposed to
  // answering that the domain has no mail host: a failure for now, not for good.
  bool NameServerFailed() const { return nameServerFailed_; }

  // Appends the IPv4 addresses of the mail hosts `hosts` (as Resolve gives
  // them) to `addresses` in the same order, each host's addresses in the order
  // of the answer; a dotted host is its own address. Only the name server is
  // asked, never the system's resolver; after a question it leaves
  // unanswered, no further host is asked about. Sets NameServerFailed() when
  // no address was found and a question went unanswered. Returns the number
  // appended.
  int AddressesOf(const std::vector<std::string>& hosts, std::vector<std::string>& addresses);

  // MX hosts of the domain of `address` into Results(). Returns their number,
  // -1 on a receive error, 0 without an "@" or without a name server.
  int LookupMX(const std::string& address);
  // IPv4 addresses of the domain of `address` into Results(); returns as LookupMX.
  int LookupAddress(const std::string& address);
  // One DNS exchange for `name` and `type` (kDnsTypeMX, kDnsTypeCNAME,
  // kDnsTypeA); returns the number of results or -1 on a receive error.
  int Query(const std::string& name, std::uint16_t type);

  // The domain part of `address` as a lookup asks for it: after the first "@"
  // up to white space, without "<" and ">" (and "[" and "]" with
  // `dropBrackets`, as for MX); empty without an "@".
  static std::string DomainOf(const std::string& address, bool dropBrackets = true);

  // The results of the last lookup, most preferred first.
  const std::vector<std::string>& Results() const { return results_; }
  // The parts of the last address split by LookupMX or LookupAddress.
  const std::string& LocalPart() const { return localPart_; }
  const std::string& Domain() const { return domain_; }

 private:
  bool SplitAddress(const std::string& address, bool dropBrackets);
  bool AnswerLiteralDomain();
  void TakeAnswers(const std::vector<DnsAnswer>& answers);
  void Trace(const std::string& text) const;

  std::string nameServer_;
  ResolverOptions options_;
  std::string localPart_;
  std::string domain_;
  std::vector<std::string> results_;
  bool nameServerFailed_ = false;
  bool lastQueryFailed_ = false;  // the last query sent got no proper answer
  // The question whose answer `results_` holds; an empty name: none.
  std::string cachedName_;
  std::uint16_t cachedType_ = 0;
};

}  // namespace ostrane
