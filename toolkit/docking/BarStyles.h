#pragma once

// The numbers the docking toolkit is built on: control-bar style bits, the
// extended bar style of the toolkit's own bars, the dynamic-layout mode bits,
// the identifiers of the dock bars and the client area, and the row geometry.

namespace ostrane::toolkit {

// Control-bar style (alignment, borders, floating and sizing behaviour).
constexpr unsigned CBRS_FLOATING = 0x0001;
constexpr unsigned CBRS_SIZE_FIXED = 0x0002;
constexpr unsigned CBRS_SIZE_DYNAMIC = 0x0004;
constexpr unsigned CBRS_TOOLTIPS = 0x0010;
constexpr unsigned CBRS_FLYBY = 0x0020;
constexpr unsigned CBRS_FLOAT_MULTI = 0x0080;
constexpr unsigned CBRS_BORDER_LEFT = 0x0100;
constexpr unsigned CBRS_BORDER_TOP = 0x0200;
constexpr unsigned CBRS_BORDER_RIGHT = 0x0400;
constexpr unsigned CBRS_BORDER_BOTTOM = 0x0800;
constexpr unsigned CBRS_BORDER_ANY = 0x0F00;
constexpr unsigned CBRS_ALIGN_LEFT = 0x1000;
constexpr unsigned CBRS_ALIGN_TOP = 0x2000;
constexpr unsigned CBRS_ALIGN_RIGHT = 0x4000;
constexpr unsigned CBRS_ALIGN_BOTTOM = 0x8000;
constexpr unsigned CBRS_ALIGN_ANY = 0xF000;
constexpr unsigned CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
constexpr unsigned CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;

// Extended bar style of KitControlBar.
constexpr unsigned KBS_CONTEXT_MENU = 0x1;     // right click shows the bar's menu
constexpr unsigned KBS_KEEP_PROPORTIONS = 0x2;  // children keep their proportions on resize
constexpr unsigned KBS_FIXED_FRAME = 0x4;      // fixed-size floating frame; counts as a fixed bar in rows
constexpr unsigned KBS_IN_FIXED_ROW = 0x8;     // set and cleared by the dock bar's layout
constexpr unsigned KBS_MARGINS = 0x10;         // client inset by the inner margins
constexpr unsigned KBS_MDI_CHILD_ALLOWED = 0x20;
constexpr unsigned KBS_FILL_FIRST_CHILD = 0x40;
constexpr unsigned KBS_COOL_BORDERS = 0x100;
constexpr unsigned KBS_GRIPPER = 0x200;
constexpr unsigned KBS_HIDE_BUTTON = 0x400;
constexpr unsigned KBS_EXPAND_BUTTON = 0x800;

// Dynamic-layout mode bits.
constexpr unsigned LM_STRETCH = 0x01;
constexpr unsigned LM_HORZ = 0x02;
constexpr unsigned LM_MRUWIDTH = 0x04;
constexpr unsigned LM_HORZDOCK = 0x08;
constexpr unsigned LM_VERTDOCK = 0x10;
constexpr unsigned LM_LENGTHY = 0x20;
constexpr unsigned LM_COMMIT = 0x40;

// Identifiers.
constexpr int AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr int AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr int AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr int AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr int AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr int AFX_IDW_PANE_FIRST = 0xE900;

// Context-menu commands of a bar.
constexpr int ID_KIT_TOGGLE_DOCKING = 0xB029;
constexpr int ID_KIT_HIDE_BAR = 0xB02A;
constexpr int ID_KIT_TOGGLE_MDI_CHILD = 0xB02B;

// The frame message a bar's context menu is announced with before it shows.
constexpr int WM_KIT_BAR_CONTEXT_MENU = 0x720;

// Row geometry of a dock bar, in pixels.
constexpr int kSplitterThickness = 6;  // row splitters and splitters between bars
constexpr int kLineThickness = 2;      // the separator line on a sizable row's outer side
constexpr int kMinimumBarLength = 18;  // the least length a sizable bar is given a share for

}  // namespace ostrane::toolkit
