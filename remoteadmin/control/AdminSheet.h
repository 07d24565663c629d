#pragma once

// The administration sheet "Falkrin Administration": a modeless top-level
// window without parent that the link opens after an accepted login. A full
// administrator gets the System and the Users page, a domain administrator the
// Users page only. The pages send their commands through the link and show
// the results the link hands back (Deliver).
//
// Closing the sheet sends QUIT; the sheet then ends, and so do the dialogs of
// its pages still open. When the link closes the sheet (the connection ended)
// the sheet lets go of the link at once: a page whose dialog was open finds
// no link afterwards and sends nothing. The widget itself is deleted only
// when none of its code runs: every slot of the sheet and its pages, and every
// result delivered, runs in a Scope (see SheetSlot.h), and an ending sheet is deleted (later,
// from the event loop) when the outermost Scope has left, so a modal loop of
// the sheet's code never returns into a deleted sheet.

#include "remoteadmin/control/AdminLink.h"
#include "remoteadmin/control/AdminSheetPort.h"
#include "remoteadmin/control/SystemPage.h"
#include "remoteadmin/control/UserPage.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QTabWidget;

namespace ostrane::falkrin {

class AdminSheet : public QWidget {
  Q_OBJECT

 public:
  AdminSheet(AdminLink& link, bool fullAdministrator);

  // The link while the sheet is open; nothing once it has ended.
  AdminLink* Link() const { return link_; }
  // The link, when it is idle; otherwise the "Socket Busy" box and nothing.
  AdminLink* IdleLink() const;
  SystemPage* System() const { return system_; }
  UserPage* Users() const { return users_; }
  // The domain names of the last DOMAIN reply, in the server's order.
  std::vector<std::string>& DomainNames() { return domainNames_; }

  void Deliver(const LinkResult& result);

  // Runs the sheet's code: the sheet stays while a Scope lives.
  class Scope {
   public:
    explicit Scope(AdminSheet& sheet);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    AdminSheet& sheet_;
  };

  // The link has ended: let go of it, end the open dialogs, close and delete later.
  void Detach();

 signals:
  // GETINFO's account is ready, by its type; queued to the user page.
  void accountUserReady(const QString& name, const QString& password, bool disabled);
  void accountForwardReady(const QString& name, const QString& password, const QStringList& addresses);
  void accountAutoResponderReady(const QString& name, const QStringList& fields);

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  void AddPage(AdminPage* page, const QString& caption, const QString& objectName);
  // Ends the open dialogs, hides the sheet and deletes it once no code of it runs.
  void End();

  AdminLink* link_;
  QTabWidget* tabs_;
  SystemPage* system_ = nullptr;  // pages are the sheet's children
  UserPage* users_ = nullptr;
  std::vector<std::string> domainNames_;
  int running_ = 0;     // Scopes alive
  bool ending_ = false;
};

// "Socket Busy": a command is still in flight, nothing is sent.
void ShowSocketBusy();

// The factory the connection opens its sheet with.
SheetFactory AdminSheetFactory();

}  // namespace ostrane::falkrin
