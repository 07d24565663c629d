#pragma once

// One bar's saved record: where it was (docked or floating, its place in the
// dock bar, the dock bar and rectangle it was docked at last, the last floating
// style and position), its sizes and proportions, styles and kind, and for a
// dock bar the identifiers of the bars it holds. A bar kind may add an
// extension (a custom toolbar's title and buttons). Records are exchanged with
// a profile section "<prefix>-Bar<index>" and with a BarArchive.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrane {
class Profile;
}

namespace ostrane::toolkit {

class BarArchive;
class ControlBar;
class KitControlBarManager;

// The most records a state, and bar identifiers a dock bar record, is read with
// from a profile or an archive: damaged counts cannot make a load run away.
inline constexpr int kMaxBarRecords = 4096;
// A dock bar record keeps a placeholder (a bar's place while it is elsewhere)
// as the bar's identifier plus this flag.
inline constexpr int kPlaceholderFlag = 0x10000;
// The kind of bar whose records carry a custom toolbar's title and buttons.
inline constexpr int kCustomToolBarTypeId = 0x3A62;

// What a bar kind adds to its record; the base adds nothing.
class KitControlBarInfoEx {
 public:
  virtual ~KitControlBarInfoEx() = default;
  virtual void Serialize(BarArchive&) {}
  virtual bool LoadState(const Profile&, const std::string& /*section*/) { return false; }
  virtual bool SaveState(Profile&, const std::string& /*section*/) const { return false; }
};

// A custom toolbar's title and buttons: each its command identifier (0 for a
// separator) and the button's own state bytes.
class KitCustomToolBarInfoEx : public KitControlBarInfoEx {
 public:
  struct Button {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> state;  // at most 255 bytes
    bool operator==(const Button&) const = default;
  };

  QString title;
  std::vector<Button> buttons;

  void Serialize(BarArchive& archive) override;
  bool LoadState(const Profile& profile, const std::string& section) override;
  bool SaveState(Profile& profile, const std::string& section) const override;

  // The "Buttons" value: per button its identifier (4 bytes, little-endian), the
  // count of its state bytes and the bytes. Parsing stops at the first button
  // the value does not hold whole.
  static std::vector<std::uint8_t> EncodeButtons(const std::vector<Button>& buttons);
  static std::vector<Button> DecodeButtons(const std::vector<std::uint8_t>& bytes);
};

class KitControlBarInfo {
 public:
  explicit KitControlBarInfo(KitControlBarManager* owner = nullptr) : manager(owner) {}

  // Every bar's values.
  int barId = 0;
  bool visible = false;
  bool floating = false;
  bool horz = false;
  bool dockBar = false;     // the record of a dock bar
  QPoint pos;               // in the dock bar's client coordinates; a floating dock bar's frame on the screen
  int mruWidth = 0;
  bool docking = false;     // the bar has a drag context: the MRU values below count
  int mruDockId = 0;
  QRect mruDockPos;
  unsigned mruFloatStyle = 0;
  QPoint mruFloatPos;
  std::vector<int> barIds;  // a dock bar's bars in order, 0 ending a row
  ControlBar* bar = nullptr;  // the live bar, not stored

  // The toolkit's values.
  QSize mruHorzDockSize{0, 0};
  QSize mruVertDockSize{0, 0};
  QSize mruFloatSize{0, 0};
  unsigned mruDockingState = 0;
  unsigned dockingStyle = 0;
  float pctWidth = 0.0f;
  unsigned style = 0;
  unsigned exStyle = 0;
  bool prevFloating = false;
  bool mdiChild = false;
  std::unique_ptr<KitControlBarInfoEx> ex;
  int typeId = 0;

  KitControlBarManager* manager;  // not owned; makes the extension for the record's kind

  // Reads section "<prefix>-Bar<index>"; false when the section is missing.
  bool LoadState(const Profile& profile, const std::string& prefix, int index);
  // Writes section "<prefix>-Bar<index>" (emptied first); false, writing
  // nothing, for a record that cannot be restored (no bar identifier).
  bool SaveState(Profile& profile, const std::string& prefix, int index) const;
  // Exchanges the record; `version` is the dock state's.
  void Serialize(BarArchive& archive, int version);

  static std::string SectionName(const std::string& prefix, int index);
  // "PctWidth": the share times 1,000,000, truncated; a negative stored share loads as 0.
  static std::string EncodePctWidth(float width);
  static float DecodePctWidth(const std::string& text);

 private:
  void MakeExtension();
};

}  // namespace ostrane::toolkit
