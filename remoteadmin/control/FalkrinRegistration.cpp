/*
 * Writes and removes the control library's entries under the classes root. RegisterFalkrin writes
 * the type library's version key, then the control's class with its extra values, the property
 * page's class, the two category descriptions and the control's category marks. Each step is an &&
 * chain, so the first failed write ends it and earlier writes stay in place. UnregisterFalkrin
 * deletes the same type library, class and ProgID trees but leaves the category descriptions.
 */
#include "remoteadmin/control/FalkrinRegistration.h"

#include "remoteadmin/control/FalkrinIds.h"

#include "platform/diag/Registry.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

namespace ostrane::falkrin {
namespace {

constexpr RegRoot kClasses = RegRoot::ClassesRoot;
// The description value of a category, named after its locale (1033).
constexpr const char* kEnglishLocale = "409";
// CreateCategory cuts longer descriptions to this many characters and keeps shorter ones whole.
constexpr std::size_t kCategoryDescriptionMax = 127;
// Activate when visible, set client site first, inside-out, cannot link inside, recompose on resize.
constexpr const char* kMiscStatus = "131473";

// Joins the parts with backslashes, with none before the first part, e.g. {"CLSID", "{X}",
// "ProgID"} gives CLSID\{X}\ProgID.
std::string Key(std::initializer_list<std::string_view> parts) {
  std::string key;
  for (auto part : parts) {
    if (!key.empty()) key += '\\';
    key += part;
  }
  return key;
}

std::string TypeLibKey() { return Key({"TypeLib", LIBID_FalkrinLib.text}); }
std::string TypeLibVersionKey() { return Key({"TypeLib", LIBID_FalkrinLib.text, kVersionText}); }
std::string ClassKey(const com::Guid& clsid) { return Key({"CLSID", clsid.text}); }

// Writes the key's unnamed default value.
bool SetDefault(const std::string& key, const std::string& text) { return RegSetString(kClasses, key, "", text); }

bool RegisterTypeLib(const std::string& path) {
  const std::string key = TypeLibVersionKey();
  // HELPDIR is the directory that holds the library.
  return SetDefault(key, kTypeLibHelp) && SetDefault(key + "\\0\\linux", path) && SetDefault(key + "\\FLAGS", "0") &&
         SetDefault(key + "\\HELPDIR", std::filesystem::path(path).parent_path().string());
}

bool RegisterClass(const com::Guid& clsid, const char* progId, const char* typeName, const std::string& path) {
  const std::string key = ClassKey(clsid);
  // Besides the CLSID key, the ProgID gets its own key, whose CLSID subkey points back to the
  // class.
  return SetDefault(key, typeName) && SetDefault(key + "\\InprocServer32", path) &&
         RegSetString(kClasses, key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
         SetDefault(key + "\\ProgID", progId) && SetDefault(progId, typeName) &&
         SetDefault(Key({progId, "CLSID"}), std::string(clsid.text));
}

bool RegisterControlExtras(const std::string& path) {
  const std::string key = ClassKey(CLSID_FalkrinCtrl);
  return RegCreateKey(kClasses, key + "\\Control") && SetDefault(key + "\\ToolboxBitmap32", path + ", 1") &&
         SetDefault(key + "\\MiscStatus", kMiscStatus) &&
         SetDefault(key + "\\TypeLib", std::string(LIBID_FalkrinLib.text)) && SetDefault(key + "\\Version", kVersionText);
}

bool CreateCategory(const com::Guid& catid, const std::string& description) {
  return RegSetString(kClasses, Key({"Component Categories", catid.text}), kEnglishLocale,
                      description.substr(0, kCategoryDescriptionMax));
}

bool ImplementCategory(const com::Guid& clsid, const com::Guid& catid) {
  return RegCreateKey(kClasses, Key({"CLSID", clsid.text, "Implemented Categories", catid.text}));
}

}  // namespace

com::HRESULT RegisterFalkrin(const std::string& libraryPath) {
  // A failed type library write gives SELFREG_E_TYPELIB, and any failure after it gives
  // SELFREG_E_CLASS.
  if (!RegisterTypeLib(libraryPath)) return com::SELFREG_E_TYPELIB;
  const bool ok = RegisterClass(CLSID_FalkrinCtrl, kControlProgId, kControlTypeName, libraryPath) &&
                  RegisterControlExtras(libraryPath) &&
                  RegisterClass(CLSID_FalkrinPropPage, kPageProgId, kPageTypeName, libraryPath) &&
                  CreateCategory(CATID_SafeForScripting, "Controls that are safely scriptable") &&
                  CreateCategory(CATID_SafeForInitializing, "Controls safely initializable from persistent data") &&
                  ImplementCategory(CLSID_FalkrinCtrl, CATID_SafeForScripting) &&
                  ImplementCategory(CLSID_FalkrinCtrl, CATID_SafeForInitializing);
  return ok ? com::S_OK : com::SELFREG_E_CLASS;
}

com::HRESULT UnregisterFalkrin() {
  // If the version key cannot be deleted, the function stops before any class key is touched.
  if (!RegDeleteTree(kClasses, TypeLibVersionKey())) return com::SELFREG_E_TYPELIB;
  // The library's key goes with its last version.
  if (RegEnumSubkeys(kClasses, TypeLibKey()).empty() && !RegDeleteTree(kClasses, TypeLibKey())) {
    return com::SELFREG_E_TYPELIB;
  }
  // Deleting each class tree also removes its Implemented Categories subkeys. The Component
  // Categories descriptions are left as they are.
  const bool ok = RegDeleteTree(kClasses, ClassKey(CLSID_FalkrinCtrl)) && RegDeleteTree(kClasses, kControlProgId) &&
                  RegDeleteTree(kClasses, ClassKey(CLSID_FalkrinPropPage)) && RegDeleteTree(kClasses, kPageProgId);
  return ok ? com::S_OK : com::SELFREG_E_CLASS;
}

}  // namespace ostrane::falkrin
