#pragma once

// The files an account's rows lead to in its domain's directory, checked by
// every program that adds accounts or sets an auto-responder's text file.

#include <optional>
#include <string>
#include <string_view>

namespace ostrane {

class CDatabase;

// Before an account `name` is added to domain `domainId`: mail files an
// earlier account of that name left in the domain's directory are moved aside
// (SetAsideEarlierMailbox), so the new account starts with an empty mailbox.
// Returns the refusal in words when they could not be moved (the account must
// then not be added), nothing otherwise (also for a domain without a
// directory). Throws CDBException on a database error.
// The refusal when mail `name` left in `dir` could not be moved aside.
std::string EarlierMailNotSetAsideText(std::string_view name, std::string_view dir);

std::optional<std::string> SetAsideEarlierMail(CDatabase& db, long domainId, std::string_view name);

// The refusal in words when `path`, an auto-responder's text file, is not an
// existing file inside the directory of domain `domainId`, or is one of its
// accounts' mail files (FileInsideDirectory);
// nothing when it is, or when the path is empty (no text file). Throws
// CDBException on a database error.
std::optional<std::string> CheckReplyTextFile(CDatabase& db, long domainId, const std::string& path);

}  // namespace ostrane
