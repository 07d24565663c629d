/*
 * Keeps, for each lock path, a first-come line of numbered tickets under one mutex. Take adds a
 * ticket and waits on that line's condition variable until its ticket is at the front, and a Turn
 * hands the turn on through Leave when it ends or is destroyed. A line is made on the first ask
 * for its path and erased when its last ticket leaves. A caller that times out or is stopped takes
 * its own ticket out the same way.
 */
#include "mailstore/LockTurns.h"

#include <algorithm>

namespace ostrane {
namespace {

// The wait is cut into slices this long, so a stop that is set without any notify is still seen
// within about this time.
constexpr std::chrono::milliseconds kStopLook{20};

}  // namespace

LockTurns& LockTurns::OfProcess() {
  // Never destroyed: sessions may still deliver while the process ends.
  static LockTurns* turns = new LockTurns;
  return *turns;
}

// Any turn this object already holds is ended first, and `other` is left owning nothing, so its
// destructor does not leave a second time.
LockTurns::Turn& LockTurns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    End();
    owner_ = other.owner_;
    path_ = std::move(other.path_);
    ticket_ = other.ticket_;
    other.owner_ = nullptr;
  }
  return *this;
}

void LockTurns::Turn::End() {
  if (owner_ == nullptr) return;
  owner_->Leave(path_, ticket_);
  owner_ = nullptr;
}

bool LockTurns::Take(const std::string& path, std::chrono::milliseconds limit, Turn& out,
                     const std::atomic<bool>* stop) {
  // Ending a turn `out` already holds keeps one Turn from holding two tickets; asking again for
  // the same path would otherwise wait behind itself.
  out.End();
  std::unique_lock<std::mutex> lock(mutex_);
  std::unique_ptr<Line>& slot = lines_[path];
  if (!slot) slot = std::make_unique<Line>();
  // The unique_ptr keeps the Line at one address when the map rehashes, and Leave erases it only
  // once its tickets are empty, which cannot happen while this ticket is in it.
  Line& line = *slot;  // stays while it has tickets
  const std::uint64_t ticket = nextTicket_++;
  line.tickets.push_back(ticket);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto mine = [&] { return line.tickets.front() == ticket; };
  // A stop is looked at every few milliseconds.
  while (!mine() && !(stop && stop->load()) && std::chrono::steady_clock::now() < deadline) {
    line.moved.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kStopLook));
  }
  if (!mine()) {
    // Leave locks mutex_ itself, so the lock is released first; a ticket left in the line would
    // one day reach the front and block everyone behind it.
    lock.unlock();
    Leave(path, ticket);
    return false;
  }
  out.owner_ = this;
  out.path_ = path;
  out.ticket_ = ticket;
  return true;
}

std::size_t LockTurns::Asked(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lines_.find(path);
  return found == lines_.end() ? 0 : found->second->tickets.size();
}

void LockTurns::Leave(const std::string& path, std::uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lines_.find(path);
  if (found == lines_.end()) return;
  Line& line = *found->second;
  auto mine = std::find(line.tickets.begin(), line.tickets.end(), ticket);
  if (mine != line.tickets.end()) line.tickets.erase(mine);
  // The last ticket erases the line; otherwise every waiter wakes and checks whether its own
  // ticket is now first.
  if (line.tickets.empty()) {
    lines_.erase(found);
  } else {
    line.moved.notify_all();
  }
}

}  // namespace ostrane
