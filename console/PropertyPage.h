#pragma once

// One page of the console's main sheet. A page is built (OnInitDialog) the first
// time the sheet shows it, or when the sheet builds it at start; until then its
// widgets may be empty. Each time it is shown afterwards (its tab chosen, the
// window brought back) it hears OnSetActive.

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
  // Builds the page when needed, then lets it know it is being shown.
  void Activate();

 protected:
  // Builds the page's widgets and loads its values.
  virtual void OnInitDialog() {}
  // The page is being shown; a page that shows stored values reads them again.
  virtual void OnSetActive() {}

 private:
  CMailSheet& sheet_;
  QString caption_;
  bool created_ = false;
};

}  // namespace ostrane::console
