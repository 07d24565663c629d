#pragma once

// One button of a custom toolbar: its command, the picture it shows (an index
// into the toolbar's images), its style bits and its rectangle in the toolbar.
// A separator is a button with TBBS_SEPARATOR. Buttons draw themselves into an
// off-screen picture as large as they are; kinds of buttons (through the
// manager's style map) override what they need.

#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace ostrane::toolkit {

class KitCustomToolBar;

constexpr unsigned TBBS_SEPARATOR = 0x1;
constexpr unsigned TBBS_CHECKBOX = 0x2;
constexpr unsigned TBBS_CHECKED = 0x10000;
constexpr unsigned TBBS_PRESSED = 0x20000;
constexpr unsigned TBBS_DISABLED = 0x40000;
constexpr unsigned TBBS_INDETERMINATE = 0x100000;
constexpr unsigned TBBS_WRAPPED = 0x200000;
constexpr unsigned TBBS_SELECTED = 0x1000000;
constexpr unsigned TBBS_HOT = 0x2000000;

// What a button needs to draw itself.
struct ButtonLook {
  const QPixmap* images = nullptr;  // the images side by side
  QSize imageSize{16, 15};
  bool cool = false;         // flat buttons with a border only while hot, pressed or checked
  bool customizing = false;  // every button drawn plain, the selected one framed
};

class KitToolBarButton {
 public:
  KitToolBarButton(int id, unsigned style);
  virtual ~KitToolBarButton();

  int Id() const { return id_; }
  unsigned Style() const { return style_; }
  void SetStyle(unsigned style) { style_ = style; }
  bool Is(unsigned bits) const { return (style_ & bits) != 0; }
  bool IsSeparator() const { return Is(TBBS_SEPARATOR); }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }
  const QRect& Rect() const { return rect_; }
  KitCustomToolBar* ToolBar() const { return toolbar_; }

  virtual void SetOrientationMode(int mode) { orientation_ = mode; }
  virtual void SetPosition(const QPoint& topLeft) { rect_.moveTopLeft(topLeft); }
  virtual void Invalidate();
  virtual void AttachToToolBar(KitCustomToolBar* toolbar) { toolbar_ = toolbar; }
  // Draws the button into `painter` at its rectangle.
  virtual void Draw(QPainter& painter, const ButtonLook& look);
  // The press: the button looks pressed.
  virtual void MouseDown();
  // The mouse moved while the press lasts: pressed while inside.
  virtual void MouseMove(bool inside);
  virtual void Cancel();
  // The release: the command to run (a check box toggled), or 0.
  virtual int MouseUp(bool inside);
  // Sizes for `imageSize`: the image plus 7 each way, a separator (width + 8) / 3 wide.
  virtual void RecalcSize(QSize imageSize);
  // What a button saves beyond its identifier (at most 255 bytes); nothing here.
  virtual std::vector<std::uint8_t> GetExtraState() const { return {}; }
  virtual void SetExtraState(const std::vector<std::uint8_t>&) {}

 protected:
  virtual void DrawFace(QPainter& painter, const QRect& r, const ButtonLook& look, bool sunken);
  virtual void DrawImage(QPainter& painter, const QRect& r, const ButtonLook& look, bool sunken);
  virtual void DrawDisabled(QPainter& painter, const QRect& r, const ButtonLook& look);
  virtual void DrawChecked(QPainter& painter, const QRect& r);
  virtual void DrawIndeterminate(QPainter& painter, const QRect& r, const ButtonLook& look);
  virtual void DrawSelectedFrame(QPainter& painter, const QRect& r);
  void DrawSeparator(QPainter& painter, const QRect& r, const ButtonLook& look);

 private:
  int id_;
  int imageIndex_ = 0;
  unsigned style_;
  QRect rect_{-1, -1, 23, 22};
  int orientation_ = 0;
  KitCustomToolBar* toolbar_ = nullptr;
};

// The 8 x 8 checkerboard of the button face and highlight colours a checked button is filled with.
QPixmap DitherPattern();
// The image at `index` of `images` (`size` wide each); empty when it has none there.
QPixmap ButtonImage(const QPixmap& images, QSize size, int index);

// Makes a button of kind T, for the style map.
template <class T>
std::unique_ptr<KitToolBarButton> MakeButton(int id, unsigned style) {
  return std::make_unique<T>(id, style);
}
using ButtonFactory = std::unique_ptr<KitToolBarButton> (*)(int id, unsigned style);

// A style map entry: the buttons of command `id` are made by `create` with `style`.
// A map ends at an entry without `create`.
struct ButtonStyleMapEntry {
  ButtonFactory create = nullptr;
  int id = 0;
  unsigned style = 0;
};

}  // namespace ostrane::toolkit
