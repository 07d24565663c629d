#pragma once

// Property persistence: an object writes its properties by name into a bag
// and reads them back from one; the container keeps the bag as text.

#include "platform/com/Dispatch.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrane::com {

// Named values in the order they were written.
class PropertyBag {
 public:
  std::optional<Variant> Read(const std::string& name) const;
  void Write(const std::string& name, const Variant& value);
  const std::vector<std::pair<std::string, Variant>>& Entries() const { return entries_; }

  // One line a value: "name=i:65542" or "name=s:text"; line breaks are refused on Write to text.
  std::string ToText() const;
  // Lines that do not read as values are skipped.
  static PropertyBag FromText(const std::string& text);

 private:
  std::vector<std::pair<std::string, Variant>> entries_;
};

constexpr Guid IID_IPersistPropertyBag{"{BFC901DA-7B4F-424A-8F52-BA89FC51DFCB}"};

class IPersistPropertyBag : public IUnknown {
 public:
  // The properties' defaults, for an object that was never saved.
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(const PropertyBag& bag) = 0;
  virtual HRESULT Save(PropertyBag& bag, bool clearDirty) = 0;
  // S_OK when changed since the last load or clearing save, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
};

}  // namespace ostrane::com
