#pragma once

// "Vyn Wizards": the launcher the caption's button opens. A double click on an
// item opens the product's web site, starts the domain wizard (lumbrec), opens
// the online help, or starts the group-posting wizard (tovrel). The wizards are
// started from the console's own program directory.

#include <QDialog>

#include <filesystem>

class QListWidget;
class QListWidgetItem;

namespace ostrane::console {

// Where "Go to our Website" and "Online Help" lead (named in the README).
inline constexpr char kWebsiteUrl[] = "https://www.ostrane.example/";
inline constexpr char kOnlineHelpUrl[] = "https://www.ostrane.example/help/vyn/";

class CShowWizards : public QDialog {
  Q_OBJECT

 public:
  CShowWizards(std::filesystem::path programDir, QWidget* parent);

  QListWidget& List() const { return *list_; }
  // Acts on the selected item, as a double click does.
  void OnDoubleClick();

 private:
  void StartWizard(const char* program, const char* failure);

  std::filesystem::path programDir_;
  QListWidget* list_;
};

}  // namespace ostrane::console
