/*
 * Maps the fifteen SMTP command words to their CMailSession handlers; LookupSmtpCommand hands the
 * word to LookupCommand over this table.
 */
#include "smtp/SmtpCommandTable.h"

#include "smtp/MailSession.h"

#include <array>

namespace ostrane {
namespace {

using SmtpCommand = CommandEntry<CMailSession>;

// The entries are in alphabetical order; adding a word means raising the size 15 as well.
constexpr std::array<SmtpCommand, 15> SmtpCommandTable{{
    {"data", &CMailSession::CmdData},
    {"ehlo", &CMailSession::CmdEhlo},
    {"expn", &CMailSession::CmdExpn},
    {"helo", &CMailSession::CmdHelo},
    {"help", &CMailSession::CmdHelp},
    {"mail", &CMailSession::CmdMail},
    {"noop", &CMailSession::CmdNoop},
    {"quit", &CMailSession::CmdQuit},
    {"rcpt", &CMailSession::CmdRcpt},
    {"rset", &CMailSession::CmdRset},
    {"saml", &CMailSession::CmdSaml},
    {"send", &CMailSession::CmdSend},
    {"soml", &CMailSession::CmdSoml},
    {"turn", &CMailSession::CmdTurn},
    {"vrfy", &CMailSession::CmdVrfy},
}};
// The table is checked at compile time, so a table IsValidCommandTable rejects does not build.
static_assert(IsValidCommandTable(SmtpCommandTable));

}  // namespace

const SmtpCommand* LookupSmtpCommand(std::string_view word) { return LookupCommand(SmtpCommandTable, word); }

}  // namespace ostrane
