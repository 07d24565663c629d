#pragma once

// The "Connection" page: the live SMTP and POP3 sessions the main window collects
// from the servers' notifications, and the settings the servers read at their
// next start: the [Ports] rows by name ("SMTP", "POP3", "Password", "Admin") and
// [System].[DisableReverseLookup].

#include "console/PropertyPage.h"
#include "console/ShownValues.h"

#include <array>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ostrane::console {

class Connection : public CPropertyPage {
  Q_OBJECT

 public:
  // The [Ports] names the four fields stand for, in the order of the fields.
  static constexpr std::array<const char*, 4> kPortNames{"SMTP", "POP3", "Password", "Admin"};

  explicit Connection(CMailSheet& sheet);

  // Columns "Thread" and "IP Address".
  QTreeWidget& SmtpSessions() const { return *smtpSessions_; }
  // Columns "Thread" and "UserName".
  QTreeWidget& Pop3Sessions() const { return *pop3Sessions_; }

  // The field of a [Ports] name, by its index in kPortNames.
  QLineEdit& PortField(int index) const { return *ports_[index]; }
  QCheckBox& DisableReverseLookup() const { return *disableReverseLookup_; }
  QPushButton& SaveButton() const { return *save_; }

  // Writes the fields changed since the page read them; nothing is written when
  // one of them holds no valid port number. "saved" only when something was written.
  void OnSave();

  // A port number 1..65535 written in decimal digits, else nothing.
  static std::optional<long> ParsePort(const QString& text);

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;

 private:
  // The switch's field, after the four ports.
  static constexpr int kDisableReverseLookupField = 4;
  // Reads the [Ports] rows and the switch into the fields not being edited.
  void ReadStoredValues();

  ShownValues shown_;
  QTreeWidget* smtpSessions_;
  QTreeWidget* pop3Sessions_;
  std::array<QLineEdit*, 4> ports_{};
  QCheckBox* disableReverseLookup_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace ostrane::console
