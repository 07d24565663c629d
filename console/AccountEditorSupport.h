#pragma once

// What the console's account editors (user, forward, auto responder) share: the
// three inputs they are given, reading the stored account, filling the domain
// chooser, and the message of a failed read.

#include "records/OsUserProps.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace ostrane {
class CDBException;
}

namespace ostrane::console {

// What the caller gives an editor before running it (all text, as the Users page
// passes them): the account's ID (empty when adding), its domain's ID, and
// optionally a domain name to preselect.
struct AccountEditorInput {
  QString m_strID;
  QString m_strDomainID;
  QString m_strDomainName;

  bool Editing() const { return !m_strID.isEmpty(); }
};

// The stored account named by the ID text, read on the shared connection;
// nullptr when the text is no number or no row has that key.
std::unique_ptr<OsUserProps> LoadAccount(const QString& idText);

// Fills `chooser` with every domain name in table order and selects the one
// whose ID is `domainIdText` (the first when none is), then `domainName` by exact
// text when it is given and present.
void FillDomainChooser(QComboBox& chooser, const QString& domainIdText, const QString& domainName);

// A failed read while an editor opens: the driver's text in a warning box titled
// "Error in Database Init".
void ShowInitError(QWidget* parent, const CDBException& error);
// A failed read or write of a list: the driver's text alone, exclamation icon.
void ShowListError(QWidget* parent, const CDBException& error);

QString ToQ(const std::string& text);
std::string FromQ(const QString& text);
std::vector<std::string> ToStdList(const QStringList& texts);

}  // namespace ostrane::console
