/*
 * Maps each LinkState to its name by using the value as an index into kNames.
 */
#include "remoteadmin/control/LinkState.h"

namespace ostrane::falkrin {

const char* ToString(LinkState state) {
  static const char* const kNames[] = {
      "LINK_GREETING", "LINK_USER_SENT", "LINK_PASS_SENT", "LINK_IDLE",      "LINK_DOMAIN",   "LINK_LIST",
      "LINK_ADDUSER",  "LINK_EDITUSER",  "LINK_DELUSER",   "LINK_INFO",      "LINK_NS",       "LINK_CHADMIN",
      "LINK_RESTART",  "LINK_STOP",      "LINK_DELDOMAIN", "LINK_ADDDOMAIN", "LINK_GETINFO",  "LINK_ADDFWD",
      "LINK_INSERTFWD", "LINK_EDITFWD",  "LINK_EDITAR",    "LINK_INSERTAR",  "LINK_ADDAR"};
  // Values outside LINK_GREETING to LINK_ADDAR give "LINK_?". The table's order must match the
  // enum's values.
  if (state < LINK_GREETING || state > LINK_ADDAR) return "LINK_?";
  return kNames[state];
}

}  // namespace ostrane::falkrin
