#include "smtp/relay/HostLookup.h"

#include "smtp/resolver/Resolver.h"

#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace ostrane {
namespace {

constexpr unsigned kAnsweredMessage = WM_USER + 1;

}  // namespace

HostLookup::HostLookup(EventLoop& loop, std::string nameServer, ResolverOptions options, std::string address,
                       std::function<void(Answer)> done)
    : loop_(loop), done_(std::move(done)) {
  cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancelFd_ >= 0) {
    options.cancelFd = cancelFd_;
    try {
      thread_ = std::thread(&HostLookup::Run, this, std::move(nameServer), std::move(options), std::move(address));
      return;
    } catch (const std::system_error&) {
      // No thread for now: answered below as a failure that may pass.
    }
  }
  answer_.nameServerFailed = true;
  loop_.Post(Msg{this, kAnsweredMessage, 0, 0});
}

HostLookup::~HostLookup() {
  if (thread_.joinable()) {
    const std::uint64_t stop = 1;
    (void)!::write(cancelFd_, &stop, sizeof stop);
    thread_.join();
  }
  if (cancelFd_ >= 0) ::close(cancelFd_);
  // A posted answer not yet handled is dropped with this target.
}

void HostLookup::Run(std::string nameServer, ResolverOptions options, std::string address) {
  CResolver resolver(std::move(nameServer), std::move(options));
  std::vector<std::string> hosts;
  resolver.Resolve(address, hosts);
  answer_.nameServerFailed = resolver.NameServerFailed();
  // The hosts' addresses are asked for here too: the loop connects to
  // addresses only and never waits on a lookup.
  if (!hosts.empty()) {
    answer_.hostsWithoutAddress = resolver.AddressesOf(hosts, answer_.hosts) == 0;
    answer_.nameServerFailed = resolver.NameServerFailed();
  }
  // The loop reads the answer only after this message, which the queue's lock
  // orders after the writes above.
  loop_.Post(Msg{this, kAnsweredMessage, 0, 0});
}

LRESULT HostLookup::WindowProc(unsigned message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  if (message != kAnsweredMessage) return 0;
  if (thread_.joinable()) thread_.join();  // it ends right after posting
  // `done` may destroy this lookup: nothing of it is touched afterwards.
  const std::function<void(Answer)> done = done_;
  if (done) done(std::move(answer_));
  return 0;
}

}  // namespace ostrane
