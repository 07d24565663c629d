#pragma once

// Small widget builders the GUI programs' pages and dialogs share, so that
// every control carries the object name tests and accessibility tools find it by.

#include <QString>
#include <QStringList>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ostrane::gui {

QLineEdit* AddEdit(QFormLayout& form, const QString& label, const QString& objectName);
QPushButton* MakeButton(const QString& text, const QString& objectName);
// The width the edit needs to show `text` whole, without scrolling it.
int EditWidthFor(const QLineEdit& edit, const QString& text);
// Sets the edit's text and widens the edit (and so its window) until the
// whole text shows; the start of the text is shown first.
void ShowWholeText(QLineEdit& edit, const QString& text);
QCheckBox* MakeCheck(const QString& text, const QString& objectName);
QListWidget* MakeSortedList(const QString& objectName);

// Characters of the text as a column's limit counts them once stored (the
// record layer's count), accented and other non-ASCII letters one each.
qsizetype CharacterCount(const QString& text);
// Keeps what can be typed or pasted into the edit within `limit` characters,
// counted as CharacterCount does, so that whatever can be typed can be saved.
void LimitCharacters(QLineEdit& edit, int limit);
void LimitCharacters(QPlainTextEdit& edit, int limit);

// Every line of a list, in list order.
QStringList ListTexts(const QListWidget& list);
// True when the list holds exactly this text (same letter case).
bool ListHoldsExactly(const QListWidget& list, const QString& text);
// True when a line is selected; it is then `current`.
bool HasSelectedLine(const QListWidget& list);
// Deletes the selected line; false (and nothing deleted) when no line is selected.
bool RemoveSelectedLine(QListWidget& list);

}  // namespace ostrane::gui
