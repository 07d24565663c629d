#pragma once

// The document area of a workbook: a QMdiArea that keeps margins around its
// documents (room for the tab strip below them).

#include <QMargins>
#include <QMdiArea>

namespace ostrane::toolkit {

class KitWorkbookClient : public QMdiArea {
  Q_OBJECT

 public:
  explicit KitWorkbookClient(QWidget* parent = nullptr) : QMdiArea(parent) {}

  QMargins Margins() const { return margins_; }
  void SetMargins(const QMargins& margins) {
    margins_ = margins;
    setViewportMargins(margins);
  }

 private:
  QMargins margins_;
};

}  // namespace ostrane::toolkit
