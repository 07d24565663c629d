/*
 * Adds a default extension to chosen names and shows the picker again until it gives a path that
 * is accepted. The replace question is asked here only when the added extension names an existing
 * file the picker itself never saw.
 */
#include "platform/gui/ExtensionFileChoice.h"

#include "platform/gui/Ui.h"

#include <QFileInfo>

#include <filesystem>

namespace ostrane::gui {

QString WithExtension(const QString& path, const QString& extension) {
  const std::filesystem::path name = std::filesystem::path(path.toStdString()).filename();
  // Only the last path component is checked: "dir.v1/log" becomes "dir.v1/log.ext", while
  // "log.txt" stays as it is.
  return name.has_extension() ? path : path + "." + extension;
}

std::optional<QString> ChooseFileWithExtension(QWidget* parent, bool open, const QString& filterName,
                                               const QString& extension) {
  FileRequest request;
  request.open = open;
  request.filter = filterName + " (*." + extension + ")";
  for (;;) {
    const auto chosen = Ui().ChooseFile(parent, request);
    if (!chosen) return std::nullopt;
    const QString path = WithExtension(*chosen, extension);
    // An open, an unchanged name, or a name with no existing file is returned at once; the picker
    // already asked about the unchanged name.
    if (open || path == *chosen || !QFileInfo::exists(path)) return path;
    const QString question = QString("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName());
    if (MessageBox(parent, question, "Save As", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES) return path;
    // After a No, the picker reopens with the name as it was typed, without the extension.
    request.fileName = *chosen;
  }
}

}  // namespace ostrane::gui
