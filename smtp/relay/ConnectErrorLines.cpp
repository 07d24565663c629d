/*
 * Turns a Winsock error number into the client's failure line, using one of two fixed tables. One
 * table covers errors in the connect notification, the other a connect call that failed at once.
 * Each table is a static map built on first use. A number in neither table gives a generic line
 * starting with 911, a failure for good.
 */
#include "smtp/relay/ConnectErrorLines.h"

#include <map>

namespace ostrane {

// The same number can carry a different code in each table: 10038 is 901 here but 911 for the
// connect call, and 10049 is the reverse.
std::string ConnectNotificationErrorLine(int winsockError) {
  static const std::map<int, const char*> kLines = {
      {10014, "911 The lpSockAddrLen argument is incorrect.\r\n"},
      {10022, "901 The socket is already bound to an address.\r\n"},
      {10024, "901 No more file descriptors are available.\r\n"},
      {10038, "901 The descriptor is a file, not a socket.\r\n"},
      {10039, "901 A destination address is required.\r\n"},
      {10047, "901 Addresses in the specified family cannot be used with this socket.\r\n"},
      {10048, "901 The specified address is already in use.\r\n"},
      {10049, "911 The specified address is not available from the local machine.\r\n"},
      {10051, "911 The network cannot be reached from this host at this time.\r\n"},
      {10055, "901 No buffer space is available. The socket cannot be connected.\r\n"},
      {10056, "901 The socket is already connected.\r\n"},
      {10057, "901 The socket is not connected.\r\n"},
      {10060, "901 The attempt to connect timed out without establishing a connection.\r\n"},
      {10061, "901 The attempt to connect was forcefully rejected.\r\n"},
  };
  const auto found = kLines.find(winsockError);
  // The map holds const char*, and the return converts the line found into a std::string.
  return found != kLines.end() ? found->second : "911 Unknown error when trying to connect to host.\r\n";
}

// Unlike the notification table, this one has entries for 10036, 10050 and 10093 but none for
// 10057, so 10057 gets the unknown-error line here.
std::string ConnectCallErrorLine(int winsockError) {
  static const std::map<int, const char*> kLines = {
      {10014, "911 The nSockAddrLen argument is incorrect.\r\n"},
      {10022, "901 The socket is not already bound to an address.\r\n"},
      {10024, "901 No more file descriptors are available.\r\n"},
      {10036, "901 A blocking Windows Sockets call is in progress.\r\n"},
      {10038, "911 The descriptor is not a socket.\r\n"},
      {10039, "911 A destination address is required.\r\n"},
      {10047, "911 Addresses in the specified family cannot be used with this socket.\r\n"},
      {10048, "901 The specified address is already in use.\r\n"},
      {10049, "901 The specified address is not available from the local machine.\r\n"},
      {10050, "901 The Windows Sockets implementation detected that the network subsystem failed.\r\n"},
      {10051, "911 The network cannot be reached from this host at this time.\r\n"},
      {10055, "901 No buffer space is available. The socket cannot be connected.\r\n"},
      {10056, "901 The socket is already connected.\r\n"},
      {10060, "901 Attempt to connect timed out without establishing a connection.\r\n"},
      {10061, "901 The attempt to connect was rejected.\r\n"},
      {10093, "901 Server Socket not Initalized\r\n"},
  };
  const auto found = kLines.find(winsockError);
  return found != kLines.end() ? found->second : "911 Unknown Error on Connection\r\n";
}

}  // namespace ostrane
