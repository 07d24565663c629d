#pragma once

// The OK checks of the control's dialogs, without widgets: each takes the
// values read from a dialog's fields and gives the box that refuses them, or
// nothing when the dialog may end. Besides the fields a dialog requires, each
// refuses what the link would refuse for the command its values go into, so
// the dialog stays open with what was typed and nothing is sent.

#include "remoteadmin/control/CommandArguments.h"
#include "remoteadmin/control/LinkAction.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrane::falkrin {

struct DialogNotice {
  std::string text;
  std::string title;
  BoxIcon icon = BoxIcon::None;
  bool operator==(const DialogNotice&) const = default;
};
using DialogCheck = std::optional<DialogNotice>;

// The box for a value the link refuses, worded for the user; nothing when accepted.
DialogCheck NoticeOf(const Refusal& refusal);

DialogCheck CheckLoginFields(const std::string& user, const std::string& password);
DialogCheck CheckUserInfoFields(const std::string& user, const std::string& password);
DialogCheck CheckNameServerField(const std::string& nameServer);
DialogCheck CheckAdminLoginFields(const std::string& user, const std::string& password);
// Before the add-domain confirmation is asked.
DialogCheck CheckAddDomainFields(const std::string& name, const std::string& address, const std::string& directory);
DialogCheck CheckForwardFields(const std::string& user, const std::string& password,
                               const std::vector<std::string>& addresses);
DialogCheck CheckAutoResponderFields(const std::string& user, const std::vector<std::string>& fields);

// The confirmations of the domain dialogs; they end in an inverted question
// mark (U+00BF), UTF-8 encoded.
extern const char* const kConfirmAddDomain;
extern const char* const kConfirmDeleteDomain;

}  // namespace ostrane::falkrin
