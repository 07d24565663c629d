#pragma once

// The control's pictures, drawn by the program itself: the bitmap buttons'
// up and down pictures and the account list's small images.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

namespace ostrane::falkrin {

enum class ButtonArt { AddUser, DeleteUser, ListUser, LookupUser, EditUser, AddIt, DelIt };

// The button's picture, up or pressed (drawn one pixel lower and right).
QPixmap ButtonPicture(ButtonArt art, bool down);

// The account list's 16 x 16 images: 1 a user, 6 a forward account, 3 an auto
// responder. They are drawn on pure green (0, 255, 0), which is transparent.
enum AccountImage : int { kUserImage = 1, kAutoResponderImage = 3, kForwardImage = 6 };
QPixmap AccountPicture(int image);

// The control's 88 x 31 login picture: a key and "Falkrin" on a framed panel.
// Null when it cannot be made.
QImage LoginPicture();
constexpr int kLoginPictureWidth = 88;
constexpr int kLoginPictureHeight = 31;

// A button that shows its up picture, and its down picture while pressed.
class CBitmapButton : public QPushButton {
  Q_OBJECT

 public:
  // `name` is the button's caption (ADDUSER): its accessible name.
  CBitmapButton(ButtonArt art, const QString& name, const QString& objectName, QWidget* parent = nullptr);

 private:
  QIcon up_;
  QIcon down_;
};

}  // namespace ostrane::falkrin
