#pragma once

// Starts the session threads of accepted connections on a thread of its own.
//
// Making a thread is most of what a new connection costs the thread that
// accepts it (the thread itself, then waiting until its loop exists), so the
// listener hands each accepted connection here and goes back to its loop: a
// burst of connections leaves the main thread free for its window, timers and
// shutdown. Each session thread is made suspended, announced (the `started`
// call, on this thread, before anything of the session runs), and then let go.
//
// Bounded: at most kMostWaiting connections wait to be started; Hand refuses
// more. Stop drops the waiting ones (closing their sockets) and refuses new
// ones; the destructor also waits for the starting thread to end.

#include "serverhost/SessionThread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ostrane {

class SessionStarter {
 public:
  static constexpr std::size_t kMostWaiting = 4096;

  struct Connection {
    int socket = -1;
    std::string peerAddress;  // dotted
    CSessionThread::SessionFactory factory;
  };
  // Runs on the starting thread: `started` with the created, still suspended
  // thread; `refused` when no thread could be made (the socket is closed).
  using Started = std::function<void(CSessionThread& thread, const std::string& peerAddress)>;
  using Refused = std::function<void(const std::string& peerAddress)>;

  SessionStarter(unsigned idleCheckMessage, const IdlePolicy& policy, Started started, Refused refused);
  ~SessionStarter();
  SessionStarter(const SessionStarter&) = delete;
  SessionStarter& operator=(const SessionStarter&) = delete;

  // Takes the connection (and its socket) to start its session; false, with
  // the socket still the caller's, when kMostWaiting wait already, after Stop,
  // or when the starting thread cannot be made.
  bool Hand(Connection connection);
  // Makes the starting thread now (Hand makes it when missing); false when it
  // cannot be made.
  bool Start();
  void Stop();

 private:
  void Run();
  bool StartLocked();  // mu_ held

  const unsigned idleCheckMessage_;
  const IdlePolicy& policy_;
  Started started_;
  Refused refused_;

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Connection> waiting_;
  bool stopped_ = false;
  std::thread thread_;  // made when listening starts, or at the first connection
};

}  // namespace ostrane
