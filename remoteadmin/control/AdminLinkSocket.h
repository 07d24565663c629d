#pragma once

// One connection of the control to the administration server, on the GUI
// thread: it shows the status window, resolves the server's name without
// blocking (QHostInfo), connects a non-blocking socket to the admin port and
// watches it with socket notifiers, feeds the received lines to the link and
// carries out the link's actions in order: lines to send, status texts,
// message boxes, waits (single-shot timers of gui::Durations), the sheet.
//
// While a message box of the link is open, the sheet's code runs, or a wait
// runs, nothing more is read and no further reply line is handled; the lines already received wait
// and are handled afterwards, in order, so a nested modal loop never re-enters
// the link. A reply line that does not come within Durations::linkReplyTimeout
// ends the connection. connectionDone() is emitted once, queued, when the
// connection has ended; the owner may then delete this object.

#include "remoteadmin/control/AdminLink.h"
#include "remoteadmin/control/AdminSheetPort.h"
#include "remoteadmin/control/CommandQueue.h"
#include "remoteadmin/control/LinkStatusDlg.h"
#include "remoteadmin/control/ReplyLineAssembler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QHostAddress;
class QHostInfo;
class QSocketNotifier;
class QTimer;

namespace ostrane::falkrin {

class CAdminLinkSocket : public QObject {
  Q_OBJECT

 public:
  CAdminLinkSocket(std::string user, std::string password, QString address, SheetFactory sheets,
                   QObject* parent = nullptr);
  ~CAdminLinkSocket() override;

  // Shows the status window and starts connecting to `address` on the admin port.
  void Start();

  // The owner goes while the connection runs: a connected link that has not
  // quit sends QUIT at once, without waiting; deleting this object then ends
  // the connection and closes the sheet.
  void Abandon();

  AdminLink& Link() { return link_; }
  CLinkStatusDlg* StatusWindow() const { return status_; }
  AdminSheetPort* Sheet() const { return sheet_.get(); }
  bool Ended() const { return ended_; }

 signals:
  void connectionDone();

 private:
  void OnHostFound(const QHostInfo& host);
  void ConnectTo(const QHostAddress& address);
  void OnWritable();
  void OnReadable();
  void Drain();
  void Pump();
  void RunActions();
  void Execute(const LinkAction& action);
  // Runs a message box or the sheet's code: nothing is read and no reply
  // handled meanwhile, even when it runs a modal loop.
  void Hold(const std::function<void()>& body);
  void Resume();
  void UpdateWatch();
  void CloseSocket();

  AdminLink link_;
  QString address_;
  SheetFactory sheets_;
  std::unique_ptr<AdminSheetPort> sheet_;
  QPointer<CLinkStatusDlg> status_;

  int fd_ = -1;
  bool connecting_ = false;
  bool connected_ = false;
  bool peerGone_ = false;      // end of stream or an error: reported once the received lines are handled
  bool transportFailed_ = false;
  bool ended_ = false;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QTimer* replyTimer_;

  ReplyLineAssembler assembler_;
  std::deque<std::string> lines_;  // received, not yet handled
  CommandQueue outgoing_;
  bool pumping_ = false;
  bool waiting_ = false;  // a wait of the link is running
  bool inBox_ = false;    // a box or the sheet's code is running
  bool doneEmitted_ = false;
};

}  // namespace ostrane::falkrin
