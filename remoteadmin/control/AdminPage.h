#pragma once

// One page of the administration sheet. A page is built (OnInitDialog) the
// first time the sheet shows it.

#include <QWidget>

namespace ostrane::falkrin {

class AdminLink;
class AdminSheet;

class AdminPage : public QWidget {
  Q_OBJECT

 public:
  explicit AdminPage(AdminSheet& sheet);

  // Runs OnInitDialog once; later calls do nothing.
  void EnsureCreated();
  bool IsCreated() const { return created_; }

 protected:
  virtual void OnInitDialog() = 0;
  // The sheet owns the page, so it outlives it; the link only while the sheet holds it.
  AdminSheet& Sheet() const { return sheet_; }
  AdminLink* Link() const;
  // The link when it is idle; otherwise the "Socket Busy" box and nothing.
  AdminLink* IdleLink() const;

 private:
  AdminSheet& sheet_;
  bool created_ = false;
};

}  // namespace ostrane::falkrin
