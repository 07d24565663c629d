#pragma once

// The command identifiers of the monitor's menus and toolbar, and the captions
// the monitor shows.

namespace ostrane::monitor {

constexpr int ID_FILE_OPEN = 0xE101;
constexpr int ID_FILE_SAVE = 0xE103;
constexpr int ID_FILE_SAVE_AS = 0xE104;
constexpr int ID_FILE_PRINT_SETUP = 0xE106;
constexpr int ID_FILE_PRINT = 0xE107;
constexpr int ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr int ID_FILE_MRU_FILE1 = 0xE110;  // the recent files follow on
constexpr int ID_APP_ABOUT = 0xE140;
constexpr int ID_APP_EXIT = 0xE141;
constexpr int ID_HELP_FINDER = 0xE143;
constexpr int ID_CONTEXT_HELP = 0xE145;
constexpr int ID_VIEW_TOOLBAR = 0xE800;  // also the identifier of the toolbar it shows
constexpr int ID_VIEW_STATUS_BAR = 0xE801;
constexpr int ID_WATCH = 0x8003;
constexpr int ID_CLEAR_LOG = 0x8004;

constexpr int kRecentFileCount = 4;

inline constexpr char kAppTitle[] = "Pryvel";
inline constexpr char kVersionLine[] = "Version 0.901";
inline constexpr char kLogFilterName[] = "Pryvel Log";
// The prefix of the toolbar manager's section in the profile ("Tolm-ToolBarManager").
inline constexpr char kStatePrefix[] = "Tolm";
// The help pages the Help commands open.
inline constexpr char kHelpUrl[] = "https://www.ostrane.example/help/pryvel/";

}  // namespace ostrane::monitor
