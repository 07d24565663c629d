#pragma once

// Drives an AdminLink step by step and records, per step, the actions it asked
// for as LinkAction's Describe writes them ("> LIST" for a line sent).

#include "remoteadmin/control/AdminLink.h"

#include <string>
#include <vector>

namespace ostrane::falkrin::testing {

class LinkScript {
 public:
  LinkScript() : link_("admin", "secret") {}

  AdminLink& Link() { return link_; }

  // What the link queued and asked for since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    while (auto action = link_.TakeAction()) out.push_back(Describe(*action));
    return out;
  }

  std::vector<std::string> Reply(const std::string& line) {
    link_.HandleReply(line);
    return Take();
  }

  // Connects and logs in; the third character of `passReply` picks the sheet.
  void LogIn(const std::string& passReply = "+ Full Admin Server Secured.... ready to proceed.") {
    link_.Connected();
    link_.HandleReply("+ host (Dunmere Version 1.0.0, Sun Dec 13 04:00:00 2026) Admin Server Ready.");
    link_.HandleReply("+ User identified. Please enter PASS");
    link_.HandleReply(passReply);
    Take();
  }

 private:
  AdminLink link_;
};

}  // namespace ostrane::falkrin::testing
