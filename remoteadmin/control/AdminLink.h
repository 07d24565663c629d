#pragma once

// The client side of the administration protocol, without a socket: reply
// lines go in (HandleReply); the command lines to send and what the connection
// and the sheet must do come out as actions, in order (TakeAction()).
//
// Every command sent is remembered, oldest first, with the form of the reply
// it expects, so each reply line goes to the command that asked for it even
// when several are waiting. A command writer enters its command's state; the
// state returns to LINK_IDLE (or to the state of a command still waiting) when
// its reply, or the last reply of its chain, has arrived. Chains: ADDFWD or
// EDITFWD, one QUEFWD per forward address (last one first), INSERTFWD; ADDAR
// or EDITAR, three QUEAR (subject, introduction, message file), INSERTAR.
//
// Writers check their values first: a value the server would change without
// saying so is refused, and then nothing is sent.

#include "remoteadmin/control/CommandArguments.h"
#include "remoteadmin/control/LinkAction.h"
#include "remoteadmin/control/LinkReplies.h"
#include "remoteadmin/control/LinkState.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::falkrin {

// A writer's answer: nothing when the command was queued, else why not.
using WriteRefusal = std::optional<ArgumentRefusal>;

class AdminLink {
 public:
  AdminLink(std::string user, std::string password);

  // Called once after each entry point that added actions or command lines.
  void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

  // Connection events.
  void Connected();                         // USER goes out before the greeting arrives
  void ConnectFailed(int winsockError);     // the connect completed with an error
  void ConnectFailedAtOnce(int winsockError);  // the connect could not even start
  void HandleReply(std::string_view line);
  void PeerClosed();      // the server closed the connection
  void TransportFailed();  // a receive or send failed
  void ReplyTimedOut();   // a reply did not come in time

  // The status window's Cancel (button, Escape, or asked for by the link):
  // "Closing Connection", then SendQuit. Nothing once the window is gone.
  void CancelStatus();
  // QUIT, then the end of the connection; runs once.
  void SendQuit();

  // The command writers.
  WriteRefusal SendDomain();
  // "DOMAIN <index>": the state does not change; its answer is delivered (DomainLock).
  WriteRefusal SendLockDomain(int index);
  WriteRefusal SendList();
  WriteRefusal SendAddUser(const std::string& user, const std::string& password, bool disabled);
  WriteRefusal SendEditUser(const std::string& user, const std::string& password, bool disabled);
  WriteRefusal SendDelUser(const std::string& user);
  WriteRefusal SendInfo();
  WriteRefusal SendNs(const std::string& nameServer);
  WriteRefusal SendChAdmin(const std::string& user, const std::string& password);
  WriteRefusal SendRestart(const std::string& service);
  WriteRefusal SendStop(const std::string& service);
  WriteRefusal SendDelDomain(const std::string& name);
  WriteRefusal SendAddDomain(const std::string& name, const std::string& address, const std::string& directory);
  WriteRefusal SendGetInfo(const std::string& user);
  // The forward addresses are the item queue's entries.
  WriteRefusal SendAddFwd(const std::string& name, const std::string& password, bool disabled);
  WriteRefusal SendEditFwd(const std::string& name, const std::string& password, bool disabled);
  // The three auto-responder fields are the item queue's first three entries.
  WriteRefusal SendAddAr(const std::string& name);
  WriteRefusal SendEditAr(const std::string& name);

  LinkState State() const { return state_; }
  bool Quitting() const { return quitting_; }
  bool AwaitingReply() const { return !pending_.empty(); }
  // The pages fill this before SendAddFwd/SendEditFwd/SendAddAr/SendEditAr;
  // GETINFO leaves the account's lines here.
  std::vector<std::string>& ItemQueue() { return items_; }
  // GETINFO's first line, of the last account read.
  const AccountHeader& Header() const { return header_; }

  std::optional<LinkAction> TakeAction();

 private:
  enum class Shape {
    Single,      // one line
    List,        // lines up to "+ ."; a "-" first line is the whole reply
    DomainLock,  // one line, two after "- Domain # is out of range."
    DelDomain,   // one line, two after "- Error deletings users for dead domain."
    Stop,        // two lines; a "-" first line is the whole reply
    Restart,     // four lines, the last one decides; a "-" first line is the whole reply
  };
  struct Pending {
    Pending(LinkState commandState, Shape replyShape = Shape::Single, bool entersState = true)
        : kind(commandState), shape(replyShape), changesState(entersState) {}
    LinkState kind;
    Shape shape = Shape::Single;
    bool changesState = true;
    bool chainStart = false;          // ADDFWD, EDITFWD, ADDAR, EDITAR themselves
    int lines = 0;                    // reply lines received so far
    std::vector<std::string> chain;   // forward addresses or auto-responder fields
    std::size_t counter = 0;          // of `chain`: still to send (forwards) or sent (fields)
    std::vector<std::string> collected;  // DOMAIN names, GETINFO lines
    std::optional<AccountHeader> header;
    int domainIndex = -1;             // of "DOMAIN <n>"
  };

  static bool EndsReply(const Pending& command, std::string_view line);
  void Handle(Pending& command, std::string_view line, bool last);
  void HandleLogin(LinkState kind, std::string_view line);
  void HandleForwardStep(Pending& command, std::string_view line);
  void HandleAutoResponderStep(Pending& command, std::string_view line);
  void HandleGetInfo(Pending& command, std::string_view line, bool last);
  void Refused(LinkState kind, std::string_view line);
  void Accepted(LinkState kind, std::string_view line);
  void RestoreState();

  WriteRefusal Write(Pending command, const std::string& word, const std::string& argument,
                     std::initializer_list<std::optional<ArgumentRefusal>> checks);
  WriteRefusal WriteForwardChain(LinkState kind, const std::string& word, const std::string& name,
                                 const std::string& password, bool disabled);
  WriteRefusal WriteAutoResponderChain(LinkState kind, const std::string& word, const std::string& name);
  // Remembers the command with the reply it expects and sends its line.
  void SendCommand(Pending command, std::string line);

  void LoginRefused();
  void EndWithBox(const std::string& text, const std::string& title, BoxIcon icon);
  void CloseWindows();
  void Act(LinkAction action);
  void Send(std::string line);
  void Status(std::string text);
  void Box(std::string text, std::string title, BoxIcon icon);
  void Wait(LinkWait wait);
  void Deliver(LinkResult result);
  void Changed();

  std::string user_;
  std::string password_;
  LinkState state_ = LINK_GREETING;
  bool quitting_ = false;
  bool statusOpen_ = true;
  bool sheetOpen_ = false;
  std::deque<Pending> pending_;
  std::vector<std::string> items_;
  AccountHeader header_;
  std::deque<LinkAction> actions_;
  std::function<void()> changed_;
  int depth_ = 0;  // entry points in progress; the listener hears once, at the outermost
};

}  // namespace ostrane::falkrin
