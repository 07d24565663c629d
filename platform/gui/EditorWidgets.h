#pragma once

// Small widget builders the GUI programs' pages and dialogs share, so that
// every control carries the object name tests and accessibility tools find it by.

#include <QString>
#include <QStringList>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane::gui {

QLineEdit* AddEdit(QFormLayout& form, const QString& label, const QString& objectName);
QPushButton* MakeButton(const QString& text, const QString& objectName);
QCheckBox* MakeCheck(const QString& text, const QString& objectName);
QListWidget* MakeSortedList(const QString& objectName);

// Every line of a list, in list order.
QStringList ListTexts(const QListWidget& list);
// True when the list holds exactly this text (same letter case).
bool ListHoldsExactly(const QListWidget& list, const QString& text);
// True when a line is selected; it is then `current`.
bool HasSelectedLine(const QListWidget& list);
// Deletes the selected line; false (and nothing deleted) when no line is selected.
bool RemoveSelectedLine(QListWidget& list);

}  // namespace ostrane::gui
