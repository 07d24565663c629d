/*
 * Each check first refuses empty required fields with a box worded for its dialog, then passes the
 * values to the link's argument check and turns any refusal into a warning under one shared title.
 * The first failing rule wins, so an empty field is reported before anything the link would say.
 * The auto-responder check has no required fields and only asks the link.
 */
#include "remoteadmin/control/DialogChecks.h"

#include "remoteadmin/control/CommandArguments.h"

namespace ostrane::falkrin {
namespace {

constexpr const char* kValueRefusedTitle = "Falkrin - Value Not Accepted";

}  // namespace

// No refusal means no box; a refusal becomes its description under the shared title, as a warning.
DialogCheck NoticeOf(const Refusal& refusal) {
  if (!refusal) return std::nullopt;
  return DialogNotice{Describe(*refusal), kValueRefusedTitle, BoxIcon::Warning};
}

const char* const kConfirmAddDomain =
    "You are about to add a domain to the server. You MUST be sure the directory you chose exists, and that your "
    "DNS supports this domain. Do you wish to coninute?\u00BF";
const char* const kConfirmDeleteDomain =
    "You are about to delete a domain, and all its dependancies. Are you SURE you want to do this?\u00BF";

DialogCheck CheckLoginFields(const std::string& user, const std::string& password) {
  // Both fields are required; either one empty gives this box, whatever the link would say.
  if (user.empty() || password.empty()) {
    return DialogNotice{"You must fill in your username and password to log on to the remote admin server.",
                        "Field(s) missing!", BoxIcon::Warning};
  }
  return NoticeOf(CheckLoginArguments(user, password));
}

DialogCheck CheckUserInfoFields(const std::string& user, const std::string& password) {
  if (user.empty() || password.empty()) {
    return DialogNotice{"Please ensure you fill in the username and password.", "Falkrin - Fields not completed",
                        BoxIcon::Information};
  }
  return NoticeOf(CheckUserArguments(user, password));
}

DialogCheck CheckNameServerField(const std::string& nameServer) {
  if (nameServer.empty()) {
    return DialogNotice{"Please ensure you fill in a value for the Name server field.", "Falkrin - Invalid Field",
                        BoxIcon::Warning};
  }
  return NoticeOf(CheckNameServerArgument(nameServer));
}

DialogCheck CheckAdminLoginFields(const std::string& user, const std::string& password) {
  if (user.empty() || password.empty()) {
    return DialogNotice{"Please ensure you fill in your username and password for admin rights.", "Invalid format",
                        BoxIcon::Warning};
  }
  return NoticeOf(CheckAdminArguments(user, password));
}

DialogCheck CheckAddDomainFields(const std::string& name, const std::string& address, const std::string& directory) {
  // All three fields are required; this box is an error, not a warning like the other
  // missing-field boxes.
  if (name.empty() || address.empty() || directory.empty()) {
    return DialogNotice{"Please ensure all fields are complete for the domain to be added.",
                        "Falkrin - Field(s) Missing", BoxIcon::Error};
  }
  // Any space in the directory is refused here, before the link, so this wording is shown: "web
  // root" stops here while "webroot" goes on to the link's check.
  if (directory.find(' ') != std::string::npos) {
    return DialogNotice{"Please ensure that there are NO SPACES in the domain directory.", "Falkrin - Path Invalid",
                        BoxIcon::Error};
  }
  return NoticeOf(CheckDomainArguments(name, address, directory));
}

DialogCheck CheckForwardFields(const std::string& user, const std::string& password,
                               const std::vector<std::string>& addresses) {
  // The server makes the account first and refuses an empty forward list only afterwards.
  if (addresses.empty()) {
    return DialogNotice{"Please add at least one address to the forward list.", kValueRefusedTitle,
                        BoxIcon::Warning};
  }
  return NoticeOf(CheckForwardArguments(user, password, addresses));
}

// No field is required by the dialog itself; only the link's rules refuse values.
DialogCheck CheckAutoResponderFields(const std::string& user, const std::vector<std::string>& fields) {
  return NoticeOf(CheckAutoResponderArguments(user, fields));
}

}  // namespace ostrane::falkrin
