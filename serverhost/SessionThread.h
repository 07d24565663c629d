#pragma once

// The thread of one accepted connection. It owns the server's session object
// for that connection, keeps the session's last-activity time, and answers two
// thread messages from the main window: the sweep's idle check, which closes a
// session idle longer than the server's limit with the idle reply, and WM_CLOSE
// at shutdown, which closes it with the forced reply. Every other thread
// message is swallowed. When its session has quit, a thread kept by a session
// starter waits there for the next connection and runs its session too (a
// new round, under the thread's same handle); otherwise, or when none comes,
// the thread ends and deletes itself.

#include "platform/loop/UiThread.h"
#include "serverhost/ServerProfile.h"
#include "serverhost/ServerSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrane {

class SessionStarter;

class CSessionThread : public UiThread {
 public:
  // Builds the server's session for this thread; the logging switches travel in the closure.
  using SessionFactory = std::function<std::unique_ptr<CServerSession>(CSessionThread&)>;

  // `idleCheckMessage` and `policy` are the server's (they outlive the thread).
  CSessionThread(int socket, SessionFactory factory, unsigned idleCheckMessage, const IdlePolicy& policy);
  ~CSessionThread() override;

  // After its first session, the thread waits in `starter` for more.
  void KeepFor(SessionStarter& starter) { starter_ = &starter; }

  // Creates the session, attaches it to the socket with every event, stamps
  // the activity time. A further round announces its session first.
  bool InitInstance() override;
  // Deletes the session (which closes its socket).
  int ExitInstance() override;
  bool PreTranslateMessage(const Msg& m) override;
  // Waits, named kIdleName, for the starter's next connection.
  bool NextRound() override;
  void RoundRefused() override;

  // At an idle check: the session's limit exceeded -> ForceEnd with the idle reply. A
  // session waiting for its turn (AwaitingTurn) or in the exempt state is not idle.
  void CheckIdle();
  // At shutdown: ForceEnd with the forced reply.
  void ForceTimeout();
  // True when more than `limitSeconds` passed since the last activity (strictly more).
  bool IdleExceeded(std::int32_t limitSeconds) const;

  void TouchActivity();  // last activity = now (Clock::Get().Time())
  std::int32_t LastActivity() const { return lastActivity_.load(std::memory_order_relaxed); }
  CServerSession* Session() const { return session_.get(); }

  // The name an idle thread goes by while it waits for its next connection.
  static constexpr char kIdleName[] = "idle session";

  // Session threads of this process that are not idle between two rounds:
  // starting, running a session, or ending.
  static int LiveCount();

 private:
  bool SessionOpen() const;

  int socket_;
  SessionFactory factory_;
  SessionStarter* starter_ = nullptr;
  std::string peerAddress_;       // of a further round's connection
  bool announce_ = false;         // a further round: InitInstance announces the session
  bool roundFailed_ = false;      // the session could not start: no further round
  bool counted_ = true;           // in LiveCount
  unsigned idleCheckMessage_;
  const IdlePolicy& policy_;
  std::unique_ptr<CServerSession> session_;
  // Written on the session's thread; atomic so that others may look at it.
  std::atomic<std::int32_t> lastActivity_{0};
};

}  // namespace ostrane
