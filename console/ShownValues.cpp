#include "console/ShownValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace ostrane::console {

int ShownValues::Add(std::function<QVariant()> shown, std::function<void(const QVariant&)> show) {
  fields_.push_back({std::move(shown), std::move(show), QVariant()});
  return static_cast<int>(fields_.size()) - 1;
}

int ShownValues::Add(QLineEdit& edit) {
  return Add([&edit] { return QVariant(edit.text()); }, [&edit](const QVariant& v) { edit.setText(v.toString()); });
}

int ShownValues::Add(QCheckBox& box) {
  return Add([&box] { return QVariant(box.isChecked()); }, [&box](const QVariant& v) { box.setChecked(v.toBool()); });
}

int ShownValues::Add(QComboBox& box) {
  return Add([&box] { return QVariant(box.currentIndex()); },
             [&box](const QVariant& v) {
               const int index = v.toInt();
               box.setCurrentIndex(index >= 0 && index < box.count() ? index : 0);
             });
}

void ShownValues::Read(const std::vector<QVariant>& stored) {
  for (std::size_t i = 0; i < fields_.size() && i < stored.size(); ++i) {
    Field& field = fields_[i];
    // The first read fills every field; later ones only those not being edited.
    const bool edited = everRead_ && field.shown() != field.read;
    if (edited) {
      field.read = stored[i];
    } else {
      field.show(stored[i]);
      // What the widget made of the value (a combo box keeps to its range) is what SAVE compares with.
      field.read = field.shown();
    }
  }
  everRead_ = true;
}

bool ShownValues::Changed(int field) const {
  const Field& f = fields_.at(static_cast<std::size_t>(field));
  return f.shown() != f.read;
}

bool ShownValues::AnyChanged() const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (Changed(static_cast<int>(i))) return true;
  }
  return false;
}

}  // namespace ostrane::console
