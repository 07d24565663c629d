#pragma once

// The modeless "Logging on..." window of a connection: one line of status
// text and a Cancel button. Cancel and Escape do not close it; they ask the
// link to end the connection (cancelRequested), and the link closes it.

#include <QDialog>

class QLabel;

namespace ostrane::falkrin {

class CLinkStatusDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CLinkStatusDlg(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const;
  // Shows the window in the middle of its screen.
  void ShowCentred();

 signals:
  void cancelRequested();

 public slots:
  void reject() override;

 private:
  QLabel* text_;
};

}  // namespace ostrane::falkrin
