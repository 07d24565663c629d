#include "platform/gui/EditorWidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ostrane::gui {

QLineEdit* AddEdit(QFormLayout& form, const QString& label, const QString& objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(objectName);
  form.addRow(label, edit);
  return edit;
}

QPushButton* MakeButton(const QString& text, const QString& objectName) {
  auto* button = new QPushButton(text);
  button->setObjectName(objectName);
  return button;
}

QCheckBox* MakeCheck(const QString& text, const QString& objectName) {
  auto* box = new QCheckBox(text);
  box->setObjectName(objectName);
  return box;
}

QListWidget* MakeSortedList(const QString& objectName) {
  auto* list = new QListWidget;
  list->setObjectName(objectName);
  list->setSortingEnabled(true);
  return list;
}

QStringList ListTexts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

bool ListHoldsExactly(const QListWidget& list, const QString& text) {
  return !list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
}

bool HasSelectedLine(const QListWidget& list) {
  return list.currentItem() != nullptr && list.currentItem()->isSelected();
}

bool RemoveSelectedLine(QListWidget& list) {
  if (!HasSelectedLine(list)) return false;
  delete list.currentItem();
  return true;
}

}  // namespace ostrane::gui
