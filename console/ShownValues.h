#pragma once

// The values a page shows from a stored row, and which of them the
// administrator has changed since the page last read the row. Each time the
// page reads the row again, a field the administrator has not touched takes the
// stored value; one being edited keeps what was typed. SAVE writes only the
// changed fields, so a value another program or connection stored meanwhile is
// never written back with the page's old copy of it.

#include <QVariant>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ostrane::console {

// What SAVE says when no field differs from what the page read.
inline constexpr char kNothingChangedText[] = "Nothing was changed since the page was shown, so nothing was saved.";

class ShownValues {
 public:
  // Adds a field (its text, its check state, its selected index); returns its
  // number, which Read's values and Changed take in the same order.
  int Add(QLineEdit& edit);
  int Add(QCheckBox& box);
  int Add(QComboBox& box);

  // The stored values, one per field in the order added: untouched fields show them.
  void Read(const std::vector<QVariant>& stored);
  // Whether the field shows something other than the value last read.
  bool Changed(int field) const;
  bool AnyChanged() const;

 private:
  struct Field {
    std::function<QVariant()> shown;
    std::function<void(const QVariant&)> show;
    QVariant read;
  };
  int Add(std::function<QVariant()> shown, std::function<void(const QVariant&)> show);

  std::vector<Field> fields_;
  bool everRead_ = false;
};

}  // namespace ostrane::console
