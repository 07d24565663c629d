/*
 * Drives the client side of the remote administration protocol as a state machine that does no
 * input or output itself. Connection events and server reply lines come in through Connected,
 * HandleReply and the failure calls, and commands come in through the Send writers. Everything the
 * caller must do (send text, show a status or box, wait, open or close windows, take a result) is
 * queued as a LinkAction and drained with TakeAction. Commands awaiting replies wait in pending_
 * in send order; each reply line belongs to the head, and its shape decides which line ends it.
 * state_ names the command the page is busy with, and changed_ fires once after each outermost
 * entry.
 */
#include "remoteadmin/control/AdminLink.h"

#include <utility>

namespace ostrane::falkrin {
namespace {

// Server lines with a fixed meaning: the end of a list, the idle disconnect, and the first lines
// of two-line replies to DOMAIN <n> and DELDOMAIN.
constexpr std::string_view kListEnd = "+ .";
constexpr std::string_view kIdleTimeOut = "+OK Idle Time Out";
constexpr std::string_view kDomainOutOfRange = "- Domain # is out of range.";
constexpr std::string_view kNoUsersForDomain = "- Error deletings users for dead domain.";

struct RefusalBox {
  LinkState state;
  const char* title;
  const char* format;  // "%s" stands for the whole reply line
};

// The box shown when a command is refused. A refused ADDFWD or EDITFWD shows
// the forward's box, a refused ADDAR or EDITAR the auto responder's.
constexpr RefusalBox kRefusalBoxes[] = {
    {LINK_LIST, "Falkrin - List Users", "Sorry, could not list the users at this time. Server returned: %s"},
    {LINK_ADDUSER, "Falkrin - Add User", "Sorry, could not add user at this time. Server returned: %s"},
    {LINK_EDITUSER, "Falkrin - Add User", "Sorry, could not update user at this time. Server returned: %s"},
    {LINK_DELUSER, "Falkrin - Delete User", "Sorry, could not delete user at this time. Server returned: %s"},
    {LINK_INFO, "Falkrin - System Info", "Sorry, could not get System Info at this time. Server returned: %s"},
    {LINK_NS, "Falkrin - Name Server",
     "Sorry, could not set the new Name server at this time. Server returned: %s"},
    {LINK_CHADMIN, "Falkrin - Admin Options",
     "Sorry, could not set the new admin options at this time. Server returned: %s"},
    {LINK_RESTART, "Falkrin - Service Start", "Sorry, could not start the service at this time. Server returned: %s"},
    {LINK_STOP, "Falkrin - Service Stop", "Sorry, could not stop the service at this time. Server returned: %s"},
    {LINK_DELDOMAIN, "Falkrin - Domain NOT Deleted",
     "Sorry, could not delete the domain at this time. Server returned: %s"},
    {LINK_ADDDOMAIN, "Falkrin - Domain NOT Added", "Sorry, could not add the domain at this time. Server returned: %s"},
    {LINK_GETINFO, "Falkrin - Account NOT Accessed", "Sorry, could not get the account info. Server returned: %s"},
    {LINK_INSERTFWD, "Falkrin - Forward NOT Added", "Sorry, could not add the Forward. Server returned: %s"},
    {LINK_INSERTAR, "Falkrin - Auto Responder NOT Added",
     "Sorry, could not add the Auto Responder. Server returned: %s"},
};

// Returns the refusal box for a command, or nullptr for a command that has none (such as DOMAIN),
// in which case Refused shows nothing.
const RefusalBox* FindRefusalBox(LinkState state) {
  if (state == LINK_ADDFWD || state == LINK_EDITFWD) state = LINK_INSERTFWD;
  if (state == LINK_ADDAR || state == LINK_EDITAR) state = LINK_INSERTAR;
  for (const auto& box : kRefusalBoxes) {
    if (box.state == state) return &box;
  }
  return nullptr;
}

// Replaces only the first "%s", and a format without one comes back unchanged. For example,
// "...Server returned: %s" with "- No such user" ends in "Server returned: - No such user".
std::string Formatted(std::string_view format, std::string_view line) {
  std::string text(format);
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, line);
  return text;
}

// A refusal is any line that starts with '-'; an empty line is never one.
bool IsRefusal(std::string_view line) { return !line.empty() && line.front() == '-'; }

LinkAction ActionOf(LinkAction::Kind kind) {
  LinkAction action;
  action.kind = kind;
  return action;
}

LinkResult ResultOf(LinkResult::Kind kind, LinkState command) {
  LinkResult result;
  result.kind = kind;
  result.command = command;
  return result;
}

}  // namespace

namespace {

// Counts the entry points in progress, so that the change listener hears once,
// when the outermost returns.
class EntryScope {
 public:
  // listener_ refers to the link's changed_ member itself, so a listener set after construction is
  // still the one called.
  explicit EntryScope(int& depth, const std::function<void()>& listener) : depth_(depth), listener_(listener) {
    ++depth_;
  }
  ~EntryScope() {
    // Nested entries, such as HandleReply calling CancelStatus and then SendQuit, leave depth
    // above zero until the outermost returns, so the listener runs once per event.
    if (--depth_ == 0 && listener_) listener_();
  }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  int& depth_;
  const std::function<void()>& listener_;
};

}  // namespace

// The queue starts with the greeting, so the server's first line is consumed as the greeting
// before any command's reply.
AdminLink::AdminLink(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  pending_.push_back(Pending{LINK_GREETING});
}

void AdminLink::Connected() {
  EntryScope entry(depth_, changed_);
  // After this the queue holds the greeting and then USER, so the greeting's reply is handled
  // first and USER's reply second.
  SendCommand(Pending{LINK_USER_SENT}, "USER " + user_ + "\r\n");
}

void AdminLink::ConnectFailed(int winsockError) {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  Box("Error: Error while trying to connect. All negotiations failed. Error: " + std::to_string(winsockError), "",
      BoxIcon::None);
  if (statusOpen_) Status("Connection Failure");
  quitting_ = true;
  Wait(LinkWait::Quit);
  CloseWindows();
  Act(ActionOf(LinkAction::Kind::End));
}

// Unlike ConnectFailed, this leaves quitting_ unset and queues no End, so the link stays alive
// until the status window is cancelled.
void AdminLink::ConnectFailedAtOnce(int winsockError) {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  Box("Error while trying to connect. Error: " + std::to_string(winsockError), "Error on Connect", BoxIcon::Warning);
  Status("Connection Failure");
  // The status window stays until its Cancel ends the link.
}

void AdminLink::HandleReply(std::string_view line) {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  // The idle notice is checked before the queue, so it ends the link even when no command is
  // pending.
  if (line == kIdleTimeOut) {
    EndWithBox(
        "Remote Server has timed out connection. You can only be inactive for approximately 2 minutes before it "
        "shuts down. Please log on again if you need to update more data.",
        "Server Timed out!", BoxIcon::Information);
    return;
  }
  // A line that is neither "+" nor "-" ends the link through CancelStatus, but only while the
  // status window is open; otherwise it is dropped.
  if (line.empty() || (line.front() != '+' && line.front() != '-')) {
    CancelStatus();
    return;
  }
  if (pending_.empty()) return;  // nothing asked for this line
  Pending& head = pending_.front();
  // The line count rises before EndsReply because several shapes look only at the first line.
  ++head.lines;
  if (!EndsReply(head, line)) {
    Handle(head, line, false);
    return;
  }
  // The head is moved out and popped before Handle, so commands Handle sends land behind the
  // others, and RestoreState no longer sees the finished one.
  Pending command = std::move(head);
  pending_.pop_front();
  Handle(command, line, true);
}

bool AdminLink::EndsReply(const Pending& command, std::string_view line) {
  bool firstRefused = command.lines == 1 && IsRefusal(line);
  switch (command.shape) {
    case Shape::Single: return true;
    case Shape::List: return firstRefused || line == kListEnd;
    case Shape::DomainLock: return !(command.lines == 1 && line == kDomainOutOfRange);
    case Shape::DelDomain: return !(command.lines == 1 && line == kNoUsersForDomain);
    case Shape::Stop: return firstRefused || command.lines >= 2;
    case Shape::Restart: return firstRefused || command.lines >= 4;
  }
  return true;
}

void AdminLink::Handle(Pending& command, std::string_view line, bool last) {
  switch (command.kind) {
    case LINK_GREETING:
    case LINK_USER_SENT:
    case LINK_PASS_SENT: HandleLogin(command.kind, line); return;
    case LINK_IDLE:  // "DOMAIN <n>": the page learns which domain the server works on
      if (!last) {
        command.collected.emplace_back(line);  // a refusal's first line says why
        return;
      }
      {
        LinkResult result = ResultOf(LinkResult::Kind::DomainLock, LINK_IDLE);
        result.domainIndex = command.domainIndex;
        // When the out-of-range line came first, the result carries that line as the reason, while
        // refused still follows the closing line.
        result.line = command.collected.empty() ? std::string(line) : command.collected.front();
        result.refused = IsRefusal(line);
        Deliver(std::move(result));
      }
      return;
    case LINK_DOMAIN:
      if (!last) {
        // Each list line that parses as a domain name is kept; other lines are skipped without
        // complaint.
        if (auto name = ParseDomainLine(line)) command.collected.push_back(std::move(*name));
      } else if (IsRefusal(line)) {
        // A refused domain list cannot be worked around, so the link shows a box and quits.
        RestoreState();
        Box("Error while trying to get domain list. Shutting down connection.", "Falkrin - Domain List Error",
            BoxIcon::Warning);
        SendQuit();
      } else {
        RestoreState();
        LinkResult result = ResultOf(LinkResult::Kind::DomainList, LINK_DOMAIN);
        result.names = std::move(command.collected);
        Deliver(std::move(result));
      }
      return;
    case LINK_LIST:
      if (!last) {
        // Account rows are delivered one by one as they arrive rather than collected, so the page
        // can fill while the list is still coming.
        if (auto row = ParseAccountLine(line)) {
          LinkResult result = ResultOf(LinkResult::Kind::AccountRow, LINK_LIST);
          result.row = std::move(*row);
          Deliver(std::move(result));
        }
      } else if (IsRefusal(line)) {
        Refused(LINK_LIST, line);
      } else {
        RestoreState();
      }
      return;
    case LINK_GETINFO: HandleGetInfo(command, line, last); return;
    case LINK_ADDFWD:
    case LINK_EDITFWD: HandleForwardStep(command, line); return;
    case LINK_ADDAR:
    case LINK_EDITAR: HandleAutoResponderStep(command, line); return;
    default:
      // Single replies, and the last line of RESTART, STOP and DELDOMAIN, decide.
      if (!last) return;
      if (IsRefusal(line)) {
        Refused(command.kind, line);
      } else {
        Accepted(command.kind, line);
      }
      return;
  }
}

// Handles the replies of the three login steps in order: greeting, USER and PASS. Any refusal ends
// the login with LoginRefused; the status text says which step failed.
void AdminLink::HandleLogin(LinkState kind, std::string_view line) {
  if (IsRefusal(line)) {
    Status(kind == LINK_GREETING
               ? "Unknown Error while trying to sync server and connection socket. You will be disconnected"
               : "Invalid Login.");
    LoginRefused();
    return;
  }
  switch (kind) {
    case LINK_GREETING:
      // USER was already sent by Connected, so an accepted greeting only moves the state on.
      state_ = LINK_USER_SENT;
      Status("Authenticating User.");
      Wait(LinkWait::Step);
      return;
    case LINK_USER_SENT:
      SendCommand(Pending{LINK_PASS_SENT}, "PASS " + password_ + "\r\n");
      Status("Verifying Password.");
      Wait(LinkWait::Step);
      // state_ moves only after PASS has been queued, so observers see PASS_SENT together with the
      // command that caused it.
      state_ = LINK_PASS_SENT;
      return;
    default:
      state_ = LINK_IDLE;
      Status("Connected");
      Wait(LinkWait::Connected);
      if (statusOpen_) {
        statusOpen_ = false;
        Act(ActionOf(LinkAction::Kind::CloseStatus));
      }
      // The full administrator's reply is "+ Full Admin ...".
      sheetOpen_ = true;
      LinkAction open = ActionOf(LinkAction::Kind::OpenSheet);
      // An example of a full administrator's reply is "+ Full Admin ...", whose third character is
      // 'F'; a reply of two characters or fewer counts as not full.
      open.fullAdministrator = line.size() > 2 && line[2] == 'F';
      Act(std::move(open));
      return;
  }
}

// Feeds the forward addresses one QUEFWD at a time, each sent after the previous reply, then sends
// INSERTFWD. With three addresses, counter goes 3, 2, 1, 0, so chain[2], chain[1] and chain[0] are
// queued before INSERTFWD.
void AdminLink::HandleForwardStep(Pending& command, std::string_view line) {
  if (IsRefusal(line) && command.chainStart) {
    // The server has no account to queue for: no INSERTFWD, which could fill
    // the account an earlier chain left current.
    Refused(command.kind, line);
    return;
  }
  // A refused QUEFWD stops the queuing early and goes straight to INSERTFWD with what has been
  // queued.
  if (!IsRefusal(line) && command.counter >= 1) {
    Pending next{command.kind};
    next.chain = std::move(command.chain);
    next.counter = command.counter - 1;
    std::string address = next.chain[next.counter];
    SendCommand(std::move(next), "QUEFWD " + address + "\r\n");
  } else {
    SendCommand(Pending{LINK_INSERTFWD}, "INSERTFWD\r\n");
  }
  // RestoreState runs after the next step is queued, so state_ stays on this chain's command.
  RestoreState();
}

// Sends the three auto-responder fields with QUEAR in their order, one per reply: counter 0 sends
// the subject, 1 the introduction, 2 the message path, and at 3 comes INSERTAR.
void AdminLink::HandleAutoResponderStep(Pending& command, std::string_view line) {
  if (IsRefusal(line) && command.chainStart) {
    Refused(command.kind, line);
    return;
  }
  if (!IsRefusal(line) && command.counter < 3) {
    Pending next{command.kind};
    next.chain = std::move(command.chain);
    next.counter = command.counter + 1;
    std::string field = next.chain[command.counter];
    SendCommand(std::move(next), "QUEAR " + field + "\r\n");
  } else {
    SendCommand(Pending{LINK_INSERTAR}, "INSERTAR\r\n");
  }
  RestoreState();
}

void AdminLink::HandleGetInfo(Pending& command, std::string_view line, bool last) {
  // Only a refusal on the first line fails GETINFO; later '-' lines are kept as items.
  if (command.lines == 1 && IsRefusal(line)) {
    Refused(LINK_GETINFO, line);
    return;
  }
  if (!command.header) {
    // A first line of another form reads as an account of no known type.
    command.header = ParseAccountHeader(line);
    if (!command.header) command.header.emplace().type = -1;
    if (!last) return;
  }
  if (!last) {
    // Items lose their two-character prefix such as "+ ". The min keeps substr in range for lines
    // shorter than two characters.
    command.collected.emplace_back(line.substr(std::min<std::size_t>(2, line.size())));
    return;
  }
  RestoreState();
  // The account's header and items stay on the link, and the forward and auto-responder writers
  // later take their chain from items_.
  header_ = *command.header;
  items_ = command.collected;
  // A header of unknown type (-1 included) is kept but delivers nothing, so the page is never
  // handed an account it cannot show.
  if (header_.type >= AccountUser && header_.type <= AccountAutoResponder) {
    LinkResult result = ResultOf(LinkResult::Kind::AccountReady, LINK_GETINFO);
    result.header = header_;
    result.items = std::move(command.collected);
    Deliver(std::move(result));
  }
}

// The state is restored before the box is queued, so the page is free again by the time the box is
// shown.
void AdminLink::Refused(LinkState kind, std::string_view line) {
  RestoreState();
  if (const RefusalBox* box = FindRefusalBox(kind)) Box(Formatted(box->format, line), box->title, BoxIcon::Warning);
}

void AdminLink::Accepted(LinkState kind, std::string_view line) {
  RestoreState();
  // An accepted INFO is delivered as SystemInfo with its parsed fields; every other command
  // delivers a plain Accepted with the server's line.
  LinkResult result = ResultOf(kind == LINK_INFO ? LinkResult::Kind::SystemInfo : LinkResult::Kind::Accepted, kind);
  result.line = std::string(line);
  if (kind == LINK_INFO) result.info = ParseSystemInfo(line);
  Deliver(std::move(result));
}

// Recomputes state_ from the commands still pending: the last one that changes state wins, and
// with none it is LINK_IDLE.
void AdminLink::RestoreState() {
  // This relies on the login states ordering below LINK_IDLE, so login progress is never
  // overwritten.
  if (state_ < LINK_IDLE) return;  // still logging in
  state_ = LINK_IDLE;
  for (const auto& command : pending_) {
    if (command.changesState) state_ = command.kind;
  }
}

// Does nothing unless the status window is open, so calls after login, such as from LoginRefused
// or stray lines, leave the link running.
void AdminLink::CancelStatus() {
  EntryScope entry(depth_, changed_);
  if (!statusOpen_ || quitting_) return;
  Status("Closing Connection");
  SendQuit();
}

void AdminLink::SendQuit() {
  EntryScope entry(depth_, changed_);
  // quitting_ makes the QUIT, the End action and the window closing happen at most once, whichever
  // path gets here first.
  if (quitting_) return;
  Send("QUIT\r\n");
  quitting_ = true;
  Wait(LinkWait::Quit);
  CloseWindows();
  Act(ActionOf(LinkAction::Kind::End));
}

void AdminLink::PeerClosed() {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  EndWithBox("Remote Server has closed the connection. Please log on again if you need to update more data.",
             "Connection Closed", BoxIcon::Information);
}

// While the status window is open the link still ends with a QUIT; after that it ends as if the
// server had closed.
void AdminLink::TransportFailed() {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  if (statusOpen_) {
    CancelStatus();
  } else {
    PeerClosed();
  }
}

void AdminLink::ReplyTimedOut() {
  EntryScope entry(depth_, changed_);
  if (quitting_) return;
  EndWithBox("Remote Server did not answer in time. Please log on again if you need to update more data.",
             "Server Not Responding", BoxIcon::Warning);
}

void AdminLink::LoginRefused() {
  Box("Invalid Login. You will be disconnected", "Invalid Login", BoxIcon::Warning);
  CancelStatus();
}

// Ends the link without sending QUIT or queuing a wait, for cases where the server is already gone
// or silent.
void AdminLink::EndWithBox(const std::string& text, const std::string& title, BoxIcon icon) {
  Box(text, title, icon);
  quitting_ = true;
  CloseWindows();
  Act(ActionOf(LinkAction::Kind::End));
}

// Each window is closed at most once, because its flag is cleared before the close action is
// queued.
void AdminLink::CloseWindows() {
  if (statusOpen_) {
    statusOpen_ = false;
    Act(ActionOf(LinkAction::Kind::CloseStatus));
  }
  if (sheetOpen_) {
    sheetOpen_ = false;
    Act(ActionOf(LinkAction::Kind::CloseSheet));
  }
}

// ---- writers ----

WriteRefusal AdminLink::Write(Pending command, const std::string& word, const std::string& argument,
                              std::initializer_list<std::optional<ArgumentRefusal>> checks) {
  // The given checks run in order and the first refusal is returned with nothing sent. Only then
  // is the argument length checked, so a bad field is reported ahead of an overlong line.
  EntryScope entry(depth_, changed_);
  for (const auto& check : checks) {
    if (check) return check;
  }
  if (auto tooLong = CheckArgumentLength(argument)) return tooLong;
  if (command.changesState) state_ = command.kind;
  // A command without an argument goes out as its word alone, with no trailing blank.
  SendCommand(std::move(command), argument.empty() ? word + "\r\n" : word + " " + argument + "\r\n");
  return std::nullopt;
}

void AdminLink::SendCommand(Pending command, std::string line) {
  // The command joins the queue before its text is queued to send, so its reply always finds it at
  // its place.
  pending_.push_back(std::move(command));
  Send(std::move(line));
}

WriteRefusal AdminLink::SendDomain() { return Write({LINK_DOMAIN, Shape::List}, "DOMAIN", "", {}); }

WriteRefusal AdminLink::SendLockDomain(int index) {
  // DOMAIN <n> is queued with kind LINK_IDLE, so its reply goes to the domain-lock handling rather
  // than the domain list.
  Pending lock{LINK_IDLE, Shape::DomainLock, false};
  lock.domainIndex = index;
  return Write(std::move(lock), "DOMAIN", std::to_string(index), {});
}

WriteRefusal AdminLink::SendList() { return Write({LINK_LIST, Shape::List}, "LIST", "", {}); }


WriteRefusal AdminLink::SendAddUser(const std::string& user, const std::string& password, bool disabled) {
  return Write({LINK_ADDUSER}, "ADDUSER", UserArguments(user, password, disabled),
               {CheckUserArguments(user, password)});
}

WriteRefusal AdminLink::SendEditUser(const std::string& user, const std::string& password, bool disabled) {
  return Write({LINK_EDITUSER}, "EDITUSER", UserArguments(user, password, disabled),
               {CheckUserArguments(user, password)});
}

WriteRefusal AdminLink::SendDelUser(const std::string& user) {
  return Write({LINK_DELUSER}, "DELUSER", user, {CheckWord(user, "user name")});
}

WriteRefusal AdminLink::SendInfo() { return Write({LINK_INFO}, "INFO", "", {}); }

WriteRefusal AdminLink::SendNs(const std::string& nameServer) {
  return Write({LINK_NS}, "NS", nameServer, {CheckNameServerArgument(nameServer)});
}

WriteRefusal AdminLink::SendChAdmin(const std::string& user, const std::string& password) {
  // User and password travel as one argument separated by a blank.
  return Write({LINK_CHADMIN}, "CHADMIN", user + " " + password,
               {CheckAdminArguments(user, password)});
}

WriteRefusal AdminLink::SendRestart(const std::string& service) {
  return Write({LINK_RESTART, Shape::Restart}, "RESTART", service, {CheckWord(service, "service")});
}

WriteRefusal AdminLink::SendStop(const std::string& service) {
  return Write({LINK_STOP, Shape::Stop}, "STOP", service, {CheckWord(service, "service")});
}

WriteRefusal AdminLink::SendDelDomain(const std::string& name) {
  return Write({LINK_DELDOMAIN, Shape::DelDomain}, "DELDOMAIN", name, {CheckWord(name, "domain name")});
}

WriteRefusal AdminLink::SendAddDomain(const std::string& name, const std::string& address,
                                      const std::string& directory) {
  // Name, address and directory are joined with single blanks into one argument.
  return Write({LINK_ADDDOMAIN}, "ADDDOMAIN", name + " " + address + " " + directory,
               {CheckDomainArguments(name, address, directory)});
}

WriteRefusal AdminLink::SendGetInfo(const std::string& user) {
  // The server reads GETINFO's whole argument as the name.
  return Write({LINK_GETINFO, Shape::List}, "GETINFO", user, {CheckTextField(user, "user name")});
}

// Starts an ADDFWD or EDITFWD chain from items_, the items last received from GETINFO. It copies
// them at write time and sets counter to their count, so HandleForwardStep walks them from the
// last one down.
WriteRefusal AdminLink::WriteForwardChain(LinkState kind, const std::string& word, const std::string& name,
                                          const std::string& password, bool disabled) {
  if (auto refused = CheckForwardArguments(name, password, items_)) return refused;
  Pending command{kind};
  // Only the first reply of the chain is marked, so only a refusal of the account command itself
  // skips INSERTFWD.
  command.chainStart = true;
  command.chain = items_;
  command.counter = items_.size();
  return Write(std::move(command), word, UserArguments(name, password, disabled), {});
}

WriteRefusal AdminLink::SendAddFwd(const std::string& name, const std::string& password, bool disabled) {
  return WriteForwardChain(LINK_ADDFWD, "ADDFWD", name, password, disabled);
}

WriteRefusal AdminLink::SendEditFwd(const std::string& name, const std::string& password, bool disabled) {
  return WriteForwardChain(LINK_EDITFWD, "EDITFWD", name, password, disabled);
}

WriteRefusal AdminLink::WriteAutoResponderChain(LinkState kind, const std::string& word, const std::string& name) {
  if (auto refused = CheckAutoResponderArguments(name, items_)) return refused;
  Pending command{kind};
  command.chainStart = true;
  // Only the first three items are copied: subject, introduction and message path.
  command.chain.assign(items_.begin(), items_.begin() + 3);
  return Write(std::move(command), word, name, {});
}

WriteRefusal AdminLink::SendAddAr(const std::string& name) {
  return WriteAutoResponderChain(LINK_ADDAR, "ADDAR", name);
}

WriteRefusal AdminLink::SendEditAr(const std::string& name) {
  return WriteAutoResponderChain(LINK_EDITAR, "EDITAR", name);
}

// ---- actions ----

std::optional<LinkAction> AdminLink::TakeAction() {
  // Actions come out in the order they were queued, and std::nullopt means there is nothing left
  // to do.
  if (actions_.empty()) return std::nullopt;
  LinkAction action = std::move(actions_.front());
  actions_.pop_front();
  return action;
}

void AdminLink::Act(LinkAction action) { actions_.push_back(std::move(action)); }

// The link never writes to the network itself; the caller sends this text when it takes the
// action.
void AdminLink::Send(std::string line) {
  LinkAction action = ActionOf(LinkAction::Kind::Send);
  action.text = std::move(line);
  Act(std::move(action));
}

void AdminLink::Status(std::string text) {
  LinkAction action = ActionOf(LinkAction::Kind::Status);
  action.text = std::move(text);
  Act(std::move(action));
}

void AdminLink::Box(std::string text, std::string title, BoxIcon icon) {
  LinkAction action = ActionOf(LinkAction::Kind::Box);
  action.text = std::move(text);
  action.title = std::move(title);
  action.icon = icon;
  Act(std::move(action));
}

void AdminLink::Wait(LinkWait wait) {
  LinkAction action = ActionOf(LinkAction::Kind::Wait);
  action.wait = wait;
  Act(std::move(action));
}

// Results travel through the same action queue, so they reach the caller in order with the boxes
// and status changes around them.
void AdminLink::Deliver(LinkResult result) {
  LinkAction action = ActionOf(LinkAction::Kind::Deliver);
  action.result = std::move(result);
  Act(std::move(action));
}

}  // namespace ostrane::falkrin
