#pragma once

// Starts the session threads of accepted connections on a thread of its own,
// and keeps the threads whose sessions have ended for the next connections.
//
// Making a thread is most of what a new connection costs the thread that
// accepts it (the thread itself, then waiting until its loop exists), so the
// listener hands each accepted connection here and goes back to its loop: a
// burst of connections leaves the main thread free for its window, timers and
// shutdown. Each session thread is made suspended, announced (the `started`
// call, on this thread, before anything of the session runs), and then let go.
//
// A session thread whose session has ended does not end with it: it waits
// (AwaitConnection) for the next connection, which Hand gives it directly, so
// that a new connection costs no thread start while idle threads are there.
// The thread announces such a session itself (Announce), still before
// anything of the session runs. An idle thread holds no descriptor; it ends
// after idleKeep without a connection, at Stop, or at once when kMostIdle wait
// already.
//
// Bounded: at most kMostWaiting connections wait to be started; Hand refuses
// more. Stop drops the waiting ones (closing their sockets), ends the idle
// threads and refuses new connections; the destructor also waits for the
// starting thread to end and for every thread to have left the starter.

#include "serverhost/SessionThread.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ostrane {

class SessionStarter {
 public:
  static constexpr std::size_t kMostWaiting = 4096;
  static constexpr std::size_t kMostIdle = 128;
  static constexpr std::chrono::milliseconds kIdleKeep{30'000};

  struct Connection {
    int socket = -1;
    std::string peerAddress;  // dotted
    CSessionThread::SessionFactory factory;
  };
  // `started` with a session's thread before anything of the session runs (a
  // new thread, still suspended, on the starting thread; a kept one on
  // itself); `refused` when no thread or loop could be made for a connection
  // (its socket is closed).
  using Started = std::function<void(CSessionThread& thread, const std::string& peerAddress)>;
  using Refused = std::function<void(const std::string& peerAddress)>;

  SessionStarter(unsigned idleCheckMessage, const IdlePolicy& policy, Started started, Refused refused,
                 std::chrono::milliseconds idleKeep = kIdleKeep);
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

  // On a session thread whose session has ended, while it still counts as
  // live: false when the thread should end instead of waiting (stopped, or
  // kMostIdle wait already). After true the starter outlives the thread's
  // calls below.
  bool EnterIdle();
  // Waits for the thread's next connection; nothing when it should end. A
  // connection returned must be followed by Announce (the session will run)
  // or Refuse.
  std::optional<Connection> AwaitConnection();
  void Announce(CSessionThread& thread, const std::string& peerAddress);
  void Refuse(const std::string& peerAddress);

  std::size_t IdleCount() const;

 private:
  struct IdleThread {
    std::condition_variable wake;
    std::optional<Connection> next;
  };

  void Run();
  bool StartLocked();  // mu_ held
  void Leave();        // a thread that took a connection is done with the starter

  const unsigned idleCheckMessage_;
  const IdlePolicy& policy_;
  Started started_;
  Refused refused_;
  const std::chrono::milliseconds idleKeep_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Connection> waiting_;
  std::vector<IdleThread*> idle_;
  int inside_ = 0;                 // threads from EnterIdle to the end of AwaitConnection, or to Announce/Refuse
  std::condition_variable left_;   // inside_ went down to 0
  bool stopped_ = false;
  std::thread thread_;  // made when listening starts, or at the first connection
};

}  // namespace ostrane
