#pragma once

// The client states of the administration link. A command writer enters the
// state of its command; the state returns to LINK_IDLE (or to the state of a
// command still waiting for its reply) when the command's reply has ended.

namespace ostrane::falkrin {

enum LinkState : int {
  LINK_GREETING = 0,
  LINK_USER_SENT = 1,
  LINK_PASS_SENT = 2,
  LINK_IDLE = 3,
  LINK_DOMAIN = 4,
  LINK_LIST = 5,
  LINK_ADDUSER = 6,
  LINK_EDITUSER = 7,
  LINK_DELUSER = 8,
  LINK_INFO = 9,
  LINK_NS = 10,
  LINK_CHADMIN = 11,
  LINK_RESTART = 12,
  LINK_STOP = 13,
  LINK_DELDOMAIN = 14,
  LINK_ADDDOMAIN = 15,
  LINK_GETINFO = 16,
  LINK_ADDFWD = 17,
  LINK_INSERTFWD = 18,
  LINK_EDITFWD = 19,
  LINK_EDITAR = 20,
  LINK_INSERTAR = 21,
  LINK_ADDAR = 22,
};

// The state's name as written above ("LINK_IDLE").
const char* ToString(LinkState state);

}  // namespace ostrane::falkrin
