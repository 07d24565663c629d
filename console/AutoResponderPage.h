#pragma once

// "Auto Responder": an auto-responder account's name, domain, reply subject
// ([Users].[City]), introduction ([Address 1]) and the path of the message
// file ([Address 2]).

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ostrane::console {

class CAutoResponderPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSubjectLimit = 100;
  static constexpr int kIntroductionLimit = 255;
  static constexpr int kPathLimit = 255;

  explicit CAutoResponderPage(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  std::optional<std::string> OnOK(AccountRows& result, QString& domainName) const;

  // Chooses the message file through the UI seam.
  void OnFile();

  QLineEdit* userName;
  QComboBox* domain;
  QLineEdit* subject;
  QCheckBox* logResponses;
  QPlainTextEdit* introduction;
  QLineEdit* message;
  QPushButton* file;

 private:
  // The refusal of a message file outside the chosen domain's directory, or nothing.
  std::optional<std::string> CheckMessageFile() const;
  bool editing_ = false;
};

}  // namespace ostrane::console
