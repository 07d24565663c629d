#pragma once

// The delivering client's own failure lines for connection errors. Lines
// beginning "901" are failures for now, "911" failures for good; each ends in
// CR LF.

#include <string>

namespace ostrane {

// An error reported when the connection attempt ended (the connect
// notification), by its Winsock number.
std::string ConnectNotificationErrorLine(int winsockError);
// An error of the connect call itself, when it failed at once.
std::string ConnectCallErrorLine(int winsockError);

}  // namespace ostrane
