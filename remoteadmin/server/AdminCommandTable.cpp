#include "remoteadmin/server/AdminSession.h"

namespace ostrane::dunmere {

// Sorted by word in byte order, as the binary search of LookupCommand needs
// (checked by the tests: the check cannot run at compile time in builds with
// the undefined-behaviour sanitizer, which makes comparing member-function
// pointers non-constant).
constexpr std::array<AdminCommand, 28> AdminCommandTable{{
    {"addar", &CAdminSession::CmdAddAr},
    {"adddomain", &CAdminSession::CmdAddDomain},
    {"addfwd", &CAdminSession::CmdAddFwd},
    {"adduser", &CAdminSession::CmdAddUser},
    {"chadmin", &CAdminSession::CmdChAdmin},
    {"chpass", &CAdminSession::CmdChPass},
    {"deldomain", &CAdminSession::CmdDelDomain},
    {"deluser", &CAdminSession::CmdDelUser},
    {"domain", &CAdminSession::CmdDomain},
    {"editar", &CAdminSession::CmdEditAr},
    {"editfwd", &CAdminSession::CmdEditFwd},
    {"edituser", &CAdminSession::CmdEditUser},
    {"getinfo", &CAdminSession::CmdGetInfo},
    {"help", &CAdminSession::CmdHelp},
    {"info", &CAdminSession::SendSystemInfo},
    {"insertar", &CAdminSession::CmdInsertAr},
    {"insertfwd", &CAdminSession::CmdInsertFwd},
    {"list", &CAdminSession::CmdList},
    {"noop", &CAdminSession::CmdNoop},
    {"ns", &CAdminSession::CmdNs},
    {"pass", &CAdminSession::CmdPass},
    {"quear", &CAdminSession::CmdQueAr},
    {"quefwd", &CAdminSession::CmdQueFwd},
    {"quit", &CAdminSession::CmdQuit},
    {"restart", &CAdminSession::CmdRestart},
    {"rset", &CAdminSession::CmdRset},
    {"stop", &CAdminSession::CmdStop},
    {"user", &CAdminSession::CmdUser},
}};

}  // namespace ostrane::dunmere
