#pragma once

// Finds the mail hosts of one recipient on a thread of its own, so that a name
// server that is slow or silent holds only this lookup: never the loop thread,
// which also accepts the SMTP connections and runs every other delivery.
//
// The answer comes back on the owner's loop, through a posted message, as a
// call of `done`. Destroying the lookup stops it: the waits for the name
// server end at once, the thread is joined, and `done` is not called. When no
// thread (or no way to stop one) can be made, the answer is a failure of the
// name server, given the same posted way.

#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"
#include "smtp/resolver/ResolverOptions.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ostrane {

class HostLookup : private MessageTarget {
 public:
  struct Answer {
    // The mail hosts' IPv4 addresses, dotted, in the order to try them
    // (CResolver::Resolve, then CResolver::AddressesOf).
    std::vector<std::string> hosts;
    bool nameServerFailed = false;   // no usable answer: says nothing about the domain
    bool hostsWithoutAddress = false;  // mail hosts named, none with an address for now
  };

  // Starts looking up `address` with a resolver of `nameServer` and `options`
  // (whose trace sink must be safe to call from another thread). `loop` is the
  // calling thread's.
  HostLookup(EventLoop& loop, std::string nameServer, ResolverOptions options, std::string address,
             std::function<void(Answer)> done);
  ~HostLookup() override;
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

 private:
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
  void Run(std::string nameServer, ResolverOptions options, std::string address);

  EventLoop& loop_;
  std::function<void(Answer)> done_;
  int cancelFd_ = -1;  // an eventfd, written to stop the lookup
  Answer answer_;      // written by the thread before it posts, read on the loop after
  std::thread thread_;
};

}  // namespace ostrane
