#pragma once

// "Advanced SQL Search": a free condition over the accounts' lookup view, typed
// or loaded from a ".sql" file, run through the results list. The condition is
// the administrator's own SQL, so it runs on a connection of its own that is
// switched to read-only first: it can find accounts, never change them.

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

class CAdvancedQuery : public QDialog {
  Q_OBJECT

 public:
  // Largest statement file that is loaded, in bytes.
  static constexpr qint64 kMaxStatementFile = 5000;

  explicit CAdvancedQuery(QWidget* parent = nullptr);

  // A new connection to the mail database on which every write is refused.
  static std::unique_ptr<CDatabase> OpenReadOnlyConnection();

  void OnLoad();
  void OnSave();
  // Execute (the default button).
  void OnExecute();

  // After OK: the chosen account, its domain and its kind (Type + 1: 1 user,
  // 2 forward/alias, 3 auto responder).
  long m_lID = 0;
  long m_lDomainID = 0;
  int m_nKind = 0;

  QPlainTextEdit* condition;
  QPushButton* load;
  QPushButton* save;
  QPushButton* execute;
};

}  // namespace ostrane::console
