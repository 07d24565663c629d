/*
 * Reads a program's FileVersion string out of its version record and turns it into the line a
 * version report shows. ReadFileVersion walks the record and returns empty on any failure without
 * a message; GetComponentVersion adds the message box. DescribeComponent chooses between the
 * component's found and notFound texts.
 */
#include "platform/gui/ComponentVersion.h"

#include "platform/diag/VersionInfo.h"
#include "platform/gui/Ui.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace ostrane::gui {
namespace {

// The FileVersion string of the first language and code page the record lists.
QString ReadFileVersion(const std::filesystem::path& file) {
  // A size of zero means there is no readable record; the block is then sized from this value
  // before it is filled.
  const std::uint32_t size = GetFileVersionInfoSize(file);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfo(file, size, block.data())) return {};
  const void* value = nullptr;
  std::uint32_t length = 0;
  // Translation holds pairs of two 16-bit little-endian halves; fewer than 4 bytes means not even
  // one pair, and only the first pair is used.
  if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return {};
  const auto* pair = static_cast<const unsigned char*>(value);
  const unsigned language = pair[0] | pair[1] << 8;
  const unsigned codePage = pair[2] | pair[3] << 8;
  char subBlock[64];
  // Both halves go in as four lowercase hex digits, so a language of 0x0409 and a code page of
  // 0x04b0 give \StringFileInfo\040904b0\FileVersion.
  std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
  if (!VerQueryValue(block.data(), subBlock, &value, &length) || length == 0) return {};
  // One is taken off the length to drop the terminator that the length is taken to include.
  return QString::fromLatin1(static_cast<const char*>(value), static_cast<qsizetype>(length - 1));
}

}  // namespace

QString GetComponentVersion(const std::filesystem::path& directory, const QString& fileName) {
  QString version = ReadFileVersion(directory / fileName.toStdString());
  if (version.isEmpty()) {
    AfxMessageBox(
        "Couldn't get the File Version Information. Please contact technical support as defined in the help file.",
        MB_OK | MB_ICONEXCLAMATION);
  }
  return version;
}

QString DescribeComponent(const std::filesystem::path& directory, const ReportComponent& component) {
  // A component with no file gives its notFound text without reading anything or showing a box.
  if (component.file == nullptr) return component.notFound;
  const QString version = GetComponentVersion(directory, component.file);
  // An unreadable version gives notFound after the box; otherwise the found text is put in front
  // of the version.
  return version.isEmpty() ? QString(component.notFound) : component.found + version;
}

}  // namespace ostrane::gui
