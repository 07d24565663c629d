#pragma once

// One page of the console's main sheet. A page is built (OnInitDialog) the first
// time the sheet shows it, or when the sheet builds it at start; until then its
// widgets may be empty.

#include <QString>
#include <QWidget>

namespace ostrane::console {

class CMailSheet;

class CPropertyPage : public QWidget {
  Q_OBJECT

 public:
  CPropertyPage(CMailSheet& sheet, const QString& caption);

  const QString& Caption() const { return caption_; }
  CMailSheet& Sheet() const { return sheet_; }

  // Runs OnInitDialog once; later calls do nothing.
  void EnsureCreated();
  bool IsCreated() const { return created_; }

 protected:
  // Builds the page's widgets and loads its values.
  virtual void OnInitDialog() {}

 private:
  CMailSheet& sheet_;
  QString caption_;
  bool created_ = false;
};

}  // namespace ostrane::console
