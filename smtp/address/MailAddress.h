#pragma once

// Envelope addresses as the SMTP server writes and reads them: in MAIL and
// RCPT, on the recipients line of a queue file (addresses joined by ","), in
// notices, automatic replies and forward copies.
//
// One address is a local part, optionally followed by "@" and a domain. The
// local part is either unquoted text or one quoted string ("..."), inside
// which a backslash takes the next character literally; commas and "@" inside
// a quoted string belong to the address. Every reader and writer goes through
// these functions, so an address that IsOneAddress accepts comes back whole
// from SplitAddressList(JoinAddressList(...)) wherever it is read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

// True when `address` is one well-formed address: a local part that is
// unquoted text or one quoted string, at most one "@" outside the quotes with
// a domain after it, no white space, control character, NUL, angle bracket or
// comma outside the quotes, and no control character or NUL inside them.
bool IsOneAddress(std::string_view address);

// The position of the "@" between the local part and the domain: the last
// one outside a quoted string; npos when there is none.
std::size_t DomainSeparator(std::string_view address);

// The local part as a mailbox name: a quoted string without its quotes and
// with its escapes resolved; unquoted text as it is.
std::string LocalPartText(std::string_view address);

// A mailbox name as the local part of an address: as it is when it holds
// only characters of unquoted text, else as a quoted string with '"' and '\'
// escaped. LocalPartText gives the name back.
std::string QuoteLocalPart(std::string_view text);

// The domain: what follows the domain separator (empty when there is none).
std::string_view DomainPart(std::string_view address);

// The addresses of a recipients line: the texts between commas outside quoted
// strings, CR and LF; empty ones are left out.
std::vector<std::string> SplitAddressList(std::string_view line);

// Addresses joined by ",", for a recipients line.
std::string JoinAddressList(const std::vector<std::string>& addresses);

// The address of a MAIL FROM or RCPT TO argument (the text after the colon and
// its blanks): inside its angle brackets, or up to the first white space
// outside a quoted string; the text after it (parameters) is left out.
// Nothing when an opening bracket is never closed, or is followed by more
// than white space and parameters.
std::optional<std::string> PathAddress(std::string_view path);

}  // namespace ostrane
