/*
 * Builds shared widgets with their object names set, sizes line edits to fit a text, limits edits
 * to the record layer's character count, and answers small questions about list widgets. The
 * QLineEdit limit is a validator that rejects the whole edit. The QPlainTextEdit limit lets the
 * change happen, then removes the excess, working back from the cursor.
 */
#include "platform/gui/EditorWidgets.h"

#include "records/SqlText.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QValidator>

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

int EditWidthFor(const QLineEdit& edit, const QString& text) {
  // An edit's size hint is the width of 17 'x' plus its margins and frame.
  const QFontMetrics metrics = edit.fontMetrics();
  // around is the hint minus its text part, which leaves margins and frame: a hint of 150 with an
  // 'x' 7 wide gives 150 - 119 = 31.
  const int around = edit.sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
  // kCursor adds room for the text cursor standing after the last character.
  constexpr int kCursor = 2;
  return metrics.horizontalAdvance(text) + around + kCursor;
}

void ShowWholeText(QLineEdit& edit, const QString& text) {
  edit.setText(text);
  // The width only ever grows; a larger minimum width that is already set is kept.
  edit.setMinimumWidth(std::max(edit.minimumWidth(), EditWidthFor(edit, text)));
  // The cursor goes back to 0 so that a long text shows from its start rather than its end.
  edit.setCursorPosition(0);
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

namespace {

// Refuses an edit that would take the text past the limit.
class CharacterLimit : public QValidator {
 public:
  CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override {
    // Invalid rejects the edit outright, so the line edit keeps its previous text; no Intermediate
    // state is used.
    return CharacterCount(input) <= limit_ ? Acceptable : Invalid;
  }

 private:
  int limit_;
};

}  // namespace

qsizetype CharacterCount(const QString& text) {
  // The count is taken on the std::string form by the record layer, so the limit matches what
  // storage counts.
  return static_cast<qsizetype>(ostrane::CharacterCount(text.toStdString()));
}

void LimitCharacters(QLineEdit& edit, int limit) { edit.setValidator(new CharacterLimit(limit, &edit)); }

void LimitCharacters(QPlainTextEdit& edit, int limit) {
  // The edit is both the sender and the context, so the connection and its captured reference go
  // away with the edit.
  QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&edit, limit] {
    const QString text = edit.toPlainText();
    // over is the number of characters past the limit: a limit of 10 and a count of 13 gives 3 to
    // remove.
    qsizetype over = CharacterCount(text) - limit;
    if (over <= 0) return;
    // What was just typed or pasted stands before the cursor: that part goes,
    // a surrogate pair as one character.
    QTextCursor cursor = edit.textCursor();
    const int end = cursor.position();
    int start = end;
    // The loop walks back from the cursor one character per step and stops at the start of the
    // text even if some excess remains.
    while (over > 0 && start > 0) {
      --start;
      // A low surrogate preceded by a high one is stepped over together, so a pair is never split
      // and counts as one.
      if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) --start;
      --over;
    }
    cursor.setPosition(start);
    // The selection is anchored at start and extended to end, so it covers exactly the characters
    // to drop.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Removing the text fires textChanged again, which re-enters this handler to check the new
    // text.
    cursor.removeSelectedText();
    edit.setTextCursor(cursor);
  });
}

QStringList ListTexts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

bool ListHoldsExactly(const QListWidget& list, const QString& text) {
  // The match must be exact and case-sensitive, so "Foo" matches neither "foo" nor "Foobar".
  return !list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
}

bool HasSelectedLine(const QListWidget& list) {
  // A current item can exist without being selected, so both conditions are checked.
  return list.currentItem() != nullptr && list.currentItem()->isSelected();
}

bool RemoveSelectedLine(QListWidget& list) {
  if (!HasSelectedLine(list)) return false;
  // Deleting a QListWidgetItem also removes it from its list.
  delete list.currentItem();
  return true;
}

}  // namespace ostrane::gui
