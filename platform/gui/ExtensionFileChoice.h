#pragma once

// Choosing a file of one kind, named by its extension: the picker offers
// "<filter name> (*.<extension>)", and a name chosen without an extension gets
// it. The picker asks before replacing the file it was given; a name to save
// under that names an existing file only once the extension is added is asked
// about here, so no file is replaced without a question.

#include <QString>

#include <optional>

class QWidget;

namespace ostrane::gui {

// "name" gets ".<extension>"; a name whose file name has an extension keeps it
// (a dot in a folder's name is no extension).
QString WithExtension(const QString& path, const QString& extension);

// Asks for a file to open (`open`) or to save under; the chosen path with the
// extension added when it has none, or nothing when the picker was cancelled.
// Saving over an existing file the extension names is confirmed first ("<file>
// already exists. Do you want to replace it?", Yes/No); No shows the picker
// again with the name as given.
std::optional<QString> ChooseFileWithExtension(QWidget* parent, bool open, const QString& filterName,
                                               const QString& extension);

}  // namespace ostrane::gui
