/*
 * Converts one bar's record to and from a profile section and a BarArchive. LoadState and
 * SaveState go key by key, leave some values out and give missing ones their defaults on load.
 * Serialize walks one fixed field order for both directions, with the MRU block only from version
 * 2 on. The kind's extension is made by the manager from typeId, so typeId has to be read before
 * the extension's own data.
 */
#include "toolkit/state/KitControlBarInfo.h"

#include "platform/diag/Profile.h"
#include "toolkit/docking/BarStyles.h"
#include "toolkit/state/BarArchive.h"
#include "toolkit/toolbars/KitControlBarManager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

namespace ostrane::toolkit {
namespace {

// Which of every bar's values a section leaves out (our rule): "Visible" while
// the bar is shown, "Horz" while it lies horizontally, "Floating" while it is
// docked, "Docking" and the MRU dock and float values while the bar has no
// drag context, "Bars" with its "Bar#<n>" for every record but a dock bar's.
// Loading gives a missing value the state it was left out for.
constexpr int kNoPosition = -1;
constexpr int kDefaultMRUWidth = 32767;

bool IsDockBarId(int id) { return id >= AFX_IDW_DOCKBAR_TOP && id <= AFX_IDW_DOCKBAR_FLOAT; }

int NonNegative(int value) { return std::max(0, value); }

QSize LoadSize(const Profile& profile, const std::string& section, const char* cx, const char* cy) {
  return QSize(NonNegative(profile.GetInt(section, cx, 0)), NonNegative(profile.GetInt(section, cy, 0)));
}

// Serves both directions: a stored size comes back unchanged, while a negative width or height
// read from an archive becomes 0.
void PutSize(BarArchive& archive, QSize& size) {
  int w = size.width(), h = size.height();
  archive.Exchange32(w);
  archive.Exchange32(h);
  size = QSize(NonNegative(w), NonNegative(h));
}

void PutPoint(BarArchive& archive, QPoint& point) {
  int x = point.x(), y = point.y();
  archive.Exchange32(x);
  archive.Exchange32(y);
  point = QPoint(x, y);
}

// Rectangles are kept as left, top, right and bottom with the right and bottom edges outside.
void PutRect(BarArchive& archive, QRect& rect) {
  // Right and bottom are left + width and top + height, one past QRect::right() and
  // QRect::bottom(). On load, a right edge left of the left edge gives width 0.
  int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
  archive.Exchange32(l);
  archive.Exchange32(t);
  archive.Exchange32(r);
  archive.Exchange32(b);
  rect = QRect(QPoint(l, t), QSize(std::max(0, r - l), std::max(0, b - t)));
}

}  // namespace

// --- KitCustomToolBarInfoEx ---------------------------------------------------------------

std::vector<std::uint8_t> KitCustomToolBarInfoEx::EncodeButtons(const std::vector<Button>& buttons) {
  std::vector<std::uint8_t> bytes;
  for (const Button& b : buttons) {
    // Four bytes, low byte first: id 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(b.id >> shift));
    // State beyond 255 bytes is dropped so its count fits one byte; Serialize applies the same
    // cap.
    const std::size_t n = std::min<std::size_t>(b.state.size(), 255);
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.insert(bytes.end(), b.state.begin(), b.state.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return bytes;
}

std::vector<KitCustomToolBarInfoEx::Button> KitCustomToolBarInfoEx::DecodeButtons(
    const std::vector<std::uint8_t>& bytes) {
  std::vector<Button> buttons;
  std::size_t at = 0;
  // Each button needs at least 5 bytes, its id and count, so trailing bytes fewer than that are
  // ignored. Because at only grows after the length check, at never passes the size and the
  // subtraction cannot wrap.
  while (bytes.size() - at >= 5) {
    Button b;
    for (int i = 0; i < 4; ++i) b.id |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    const std::size_t n = bytes[at + 4];
    // With 7 bytes left and n = 3, 7 − 5 = 2 < 3, so this partial button and everything after it
    // are dropped.
    if (bytes.size() - at - 5 < n) break;  // claims more state than the value holds
    b.state.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 5),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
    buttons.push_back(std::move(b));
    at += 5 + n;
  }
  return buttons;
}

void KitCustomToolBarInfoEx::Serialize(BarArchive& archive) {
  archive.ExchangeString(title);
  // Storing uses the EncodeButtons layout per button, preceded by a 32-bit button count.
  if (archive.IsStoring()) {
    archive.Put32(static_cast<std::uint32_t>(buttons.size()));
    for (const Button& b : buttons) {
      archive.Put32(b.id);
      const std::size_t n = std::min<std::size_t>(b.state.size(), 255);
      archive.Put8(static_cast<std::uint8_t>(n));
      for (std::size_t i = 0; i < n; ++i) archive.Put8(b.state[i]);
    }
    return;
  }
  buttons.clear();
  const std::uint32_t count = archive.Get32();
  // Stops at the first failed read, so a damaged count cannot keep the loop running on zero reads;
  // a button cut short is not kept.
  for (std::uint32_t i = 0; i < count && !archive.Failed(); ++i) {
    Button b;
    b.id = archive.Get32();
    const int n = archive.Get8();
    for (int k = 0; k < n && !archive.Failed(); ++k) b.state.push_back(archive.Get8());
    if (!archive.Failed()) buttons.push_back(std::move(b));
  }
}

// Returns true in every case; an absent "Buttons" value decodes as no buttons.
bool KitCustomToolBarInfoEx::LoadState(const Profile& profile, const std::string& section) {
  title = QString::fromStdString(profile.GetString(section, "Title"));
  buttons = DecodeButtons(profile.GetBinary(section, "Buttons").value_or(std::vector<std::uint8_t>{}));
  return true;
}

bool KitCustomToolBarInfoEx::SaveState(Profile& profile, const std::string& section) const {
  if (!title.isEmpty()) profile.WriteString(section, "Title", title.toStdString());
  profile.WriteBinary(section, "Buttons", EncodeButtons(buttons));
  return true;
}

// --- KitControlBarInfo --------------------------------------------------------------------

std::string KitControlBarInfo::SectionName(const std::string& prefix, int index) {
  // With prefix "Frame" and index 3 the section is "Frame-Bar3".
  return prefix + "-Bar" + std::to_string(index);
}

std::string KitControlBarInfo::EncodePctWidth(float width) {
  // Scaled in single precision, as the share is kept: 0.333333 gives 333333.
  const float scaled = width * 1000000.0f;
  // Out-of-range values, and NaN (for which the negated comparison is true), are written as "0",
  // because casting them to int would be undefined.
  if (!(scaled > static_cast<float>(INT_MIN) && scaled < static_cast<float>(INT_MAX))) return "0";
  return std::to_string(static_cast<int>(scaled));
}

float KitControlBarInfo::DecodePctWidth(const std::string& text) {
  long long number = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, number, 10);
  // Text with no leading digits and any zero or negative number load as 0. Characters after the
  // digits are ignored, so "500000x" reads as 0.5.
  if (error != std::errc() || number <= 0) return 0.0f;
  // A share is a part of its row: more than the whole row is taken as the whole row.
  return static_cast<float>(std::min(static_cast<double>(number) * 0.000001, 1.0));
}

void KitControlBarInfo::MakeExtension() {
  // Without a manager the record has no extension, so no extension values are read or written.
  ex = manager ? manager->CreateInfoEx(typeId) : nullptr;
}

bool KitControlBarInfo::LoadState(const Profile& profile, const std::string& prefix, int index) {
  const std::string section = SectionName(prefix, index);
  // Returns before touching any field, so a missing section leaves the record as it was.
  if (!profile.HasSection(section)) return false;
  barId = profile.GetInt(section, "BarID", 0);
  visible = profile.GetInt(section, "Visible", 1) != 0;
  horz = profile.GetInt(section, "Horz", 1) != 0;
  floating = profile.GetInt(section, "Floating", 0) != 0;
  pos = QPoint(profile.GetInt(section, "XPos", kNoPosition), profile.GetInt(section, "YPos", kNoPosition));
  mruWidth = NonNegative(profile.GetInt(section, "MRUWidth", kDefaultMRUWidth));
  docking = profile.GetInt(section, "Docking", 0) != 0;
  // The MRU dock and float values are read only when "Docking" is set, matching SaveState;
  // otherwise they keep their current values.
  if (docking) {
    mruDockId = profile.GetInt(section, "MRUDockID", 0);
    const int l = profile.GetInt(section, "MRUDockLeftPos", 0);
    const int t = profile.GetInt(section, "MRUDockTopPos", 0);
    const int r = profile.GetInt(section, "MRUDockRightPos", 0);
    const int b = profile.GetInt(section, "MRUDockBottomPos", 0);
    // Stored edges are exclusive: left 10 and right 110 give width 100.
    mruDockPos = QRect(QPoint(l, t), QSize(std::max(0, r - l), std::max(0, b - t)));
    mruFloatStyle = static_cast<unsigned>(profile.GetInt(section, "MRUFloatStyle", 0));
    mruFloatPos = QPoint(profile.GetInt(section, "MRUFloatXPos", kNoPosition),
                         profile.GetInt(section, "MRUFloatYPos", kNoPosition));
  }
  barIds.clear();
  // A record counts as a dock bar's by its identifier or by having a "Bars" key at all, even one
  // whose value is 0.
  dockBar = IsDockBarId(barId) || profile.GetRaw(section, "Bars").has_value();
  if (dockBar) {
    const int count = std::clamp(profile.GetInt(section, "Bars", 0), 0, kMaxBarRecords);
    for (int i = 0; i < count; ++i) barIds.push_back(profile.GetInt(section, "Bar#" + std::to_string(i), 0));
  }

  style = static_cast<unsigned>(profile.GetInt(section, "Style", 0));
  exStyle = static_cast<unsigned>(profile.GetInt(section, "ExStyle", 0));
  prevFloating = profile.GetInt(section, "PrevFloating", 0) != 0;
  mdiChild = profile.GetInt(section, "MDIChild", 0) != 0;
  pctWidth = DecodePctWidth(profile.GetString(section, "PctWidth"));
  mruFloatSize = LoadSize(profile, section, "MRUFloatCX", "MRUFloatCY");
  mruHorzDockSize = LoadSize(profile, section, "MRUHorzDockCX", "MRUHorzDockCY");
  mruVertDockSize = LoadSize(profile, section, "MRUVertDockCX", "MRUVertDockCY");
  // A missing value keeps what the record already held instead of resetting to 0.
  mruDockingState = static_cast<unsigned>(profile.GetInt(section, "MRUDockingState", static_cast<int>(mruDockingState)));
  dockingStyle = static_cast<unsigned>(profile.GetInt(section, "DockingStyle", static_cast<int>(dockingStyle)));
  typeId = profile.GetInt(section, "TypeID", 0);
  // Made only after TypeID is read, since the manager picks the extension by kind; assigning it
  // replaces and destroys any earlier extension.
  MakeExtension();
  if (ex) ex->LoadState(profile, section);
  return true;
}

bool KitControlBarInfo::SaveState(Profile& profile, const std::string& prefix, int index) const {
  if (barId == 0) return false;  // nothing could find its bar again
  const std::string section = SectionName(prefix, index);
  // Emptied first so that a key left out below cannot survive from an earlier save and load back
  // as stale state.
  profile.EmptySection(section);
  auto put = [&](const char* name, int value) { profile.WriteInt(section, name, value); };
  put("BarID", barId);
  if (!visible) put("Visible", 0);
  if (!horz) put("Horz", 0);
  if (floating) put("Floating", 1);
  put("XPos", pos.x());
  put("YPos", pos.y());
  put("MRUWidth", mruWidth);
  if (docking) {
    put("Docking", 1);
    put("MRUDockID", mruDockId);
    put("MRUDockLeftPos", mruDockPos.left());
    put("MRUDockTopPos", mruDockPos.top());
    put("MRUDockRightPos", mruDockPos.left() + mruDockPos.width());
    put("MRUDockBottomPos", mruDockPos.top() + mruDockPos.height());
    put("MRUFloatStyle", static_cast<int>(mruFloatStyle));
    put("MRUFloatXPos", mruFloatPos.x());
    put("MRUFloatYPos", mruFloatPos.y());
  }
  if (dockBar) {
    put("Bars", static_cast<int>(barIds.size()));
    // Keys run Bar#0, Bar#1 and so on in barIds' order, so a row-ending 0 keeps its place.
    for (std::size_t i = 0; i < barIds.size(); ++i) put(("Bar#" + std::to_string(i)).c_str(), barIds[i]);
  }

  put("Style", static_cast<int>(style));
  put("ExStyle", static_cast<int>(exStyle));
  put("PrevFloating", prevFloating ? 1 : 0);
  put("MDIChild", mdiChild ? 1 : 0);
  profile.WriteString(section, "PctWidth", EncodePctWidth(pctWidth));
  put("MRUFloatCX", mruFloatSize.width());
  put("MRUFloatCY", mruFloatSize.height());
  put("MRUHorzDockCX", mruHorzDockSize.width());
  put("MRUHorzDockCY", mruHorzDockSize.height());
  put("MRUVertDockCX", mruVertDockSize.width());
  put("MRUVertDockCY", mruVertDockSize.height());
  put("MRUDockingState", static_cast<int>(mruDockingState));
  put("DockingStyle", static_cast<int>(dockingStyle));
  put("TypeID", typeId);
  if (ex) ex->SaveState(profile, section);
  return true;
}

// The field order is the format: storing and loading walk the same sequence, so a new field has to
// sit at the same place for both directions.
void KitControlBarInfo::Serialize(BarArchive& archive, int version) {
  archive.Exchange32(barId);
  archive.ExchangeBool(visible);
  archive.ExchangeBool(floating);
  archive.ExchangeBool(horz);
  PutPoint(archive, pos);
  // A version 1 archive has no MRU width or docking block; loading one leaves those fields
  // unchanged.
  if (version > 1) {
    archive.Exchange32(mruWidth);
    archive.ExchangeBool(docking);
    if (docking) {
      archive.Exchange32(mruDockId);
      PutRect(archive, mruDockPos);
      archive.Exchange32(mruFloatStyle);
      PutPoint(archive, mruFloatPos);
    }
  }
  archive.Exchange32(style);
  archive.Exchange32(exStyle);
  archive.ExchangeBool(prevFloating);
  archive.ExchangeBool(mdiChild);
  // The share travels as its profile text. On store, pct is written as given; on load, it is
  // overwritten and then decoded.
  QString pct = QString::fromStdString(EncodePctWidth(pctWidth));
  archive.ExchangeString(pct);
  if (archive.IsLoading()) pctWidth = DecodePctWidth(pct.toStdString());
  PutSize(archive, mruFloatSize);
  PutSize(archive, mruHorzDockSize);
  PutSize(archive, mruVertDockSize);
  archive.Exchange32(mruDockingState);
  archive.Exchange32(dockingStyle);
  archive.Exchange32(typeId);
  // TypeID has just been exchanged, so the matching extension exists before its data is read in
  // the next step.
  if (archive.IsLoading()) MakeExtension();
  if (ex) ex->Serialize(archive);
  if (archive.IsStoring()) {
    // The bar identifiers come last, after any extension, counted in 16 bits; kMaxBarRecords fits
    // in them.
    const std::size_t count = std::min<std::size_t>(barIds.size(), kMaxBarRecords);
    archive.Put16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) archive.Put32(static_cast<std::uint32_t>(barIds[i]));
    return;
  }
  const int count = std::min<int>(archive.Get16(), kMaxBarRecords);
  barIds.clear();
  for (int i = 0; i < count && !archive.Failed(); ++i) barIds.push_back(static_cast<int>(archive.Get32()));
  // The archive carries a count for every record, so dockBar comes from the identifier alone.
  dockBar = IsDockBarId(barId);
}

}  // namespace ostrane::toolkit
