#pragma once

// Drives programs through the X server as a user does: finds their windows by
// what the user sees (titles), moves the pointer, clicks, drags and types
// through XTEST (xdotool), closes a window as a window manager's close button
// does (WM_DELETE_WINDOW) and reads back what is on screen. Runs under the
// DISPLAY of the test (xvfb-run). Click into a field before typing into it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrane::testing {

using XWindowId = unsigned long;

struct XGeometry {
  int x = 0;  // the window's top-left corner on the screen
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a window or a part of the screen shows, 0xRRGGBB per pixel.
struct XPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Distinct colours, counted up to `limit`.
  int DistinctColours(int limit) const;
  // Writes a binary PPM (convert it to PNG to look at it).
  bool SavePpm(const std::filesystem::path& path) const;
};

namespace xuser {

// Polls `condition` until it holds or `timeout` passes.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs a command and returns its standard output, or nothing when it failed.
std::optional<std::string> Capture(const std::vector<std::string>& args);

// Visible top-level windows whose title is exactly `title` (optionally of one process).
std::vector<XWindowId> WindowsTitled(const std::string& title, int pid = 0);
// Visible windows of a process (by _NET_WM_PID), whatever their titles.
std::vector<XWindowId> WindowsOf(int pid);
// Waits for a visible window titled `title`.
std::optional<XWindowId> WaitForWindow(const std::string& title,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30), int pid = 0);
std::string Title(XWindowId window);
std::optional<XGeometry> Geometry(XWindowId window);

// Pointer and keyboard, through the X server. Coordinates are relative to `window`.
bool MoveTo(XWindowId window, int x, int y);
bool Click(XWindowId window, int x, int y, int button = 1, int count = 1);
bool Press(int button = 1);
bool Release(int button = 1);
// Presses at (fromX, fromY), moves in steps to (toX, toY), releases: a user's drag.
bool Drag(XWindowId window, int fromX, int fromY, int toX, int toY, int steps = 10);
// Types text into whatever has the keyboard focus.
bool Type(const std::string& text);
// Sends key chords in xdotool's names, e.g. "ctrl+s", "Return", "Escape".
bool Key(const std::string& keys);
// Gives the window the keyboard focus, as a window manager does when the user
// clicks it. Qt takes no focus from a click by itself: without a window manager
// a program's first window needs this before shortcuts or typing reach it
// (windows it opens later, such as dialogs, take the focus when shown).
bool Activate(XWindowId window);

// Asks the window to close as a window manager's close button does: a
// WM_DELETE_WINDOW client message (or _NET_CLOSE_WINDOW to the window manager
// when one runs, which sends that message for us).
bool Close(XWindowId window);

// What the window shows on screen now.
std::optional<XPicture> Grab(XWindowId window);

}  // namespace xuser

// A connection to the test's X server held for the scope. The server resets
// when its last client leaves and refuses connections meanwhile, so a test that
// starts programs one after another keeps one open (e.g. a static of its file).
class XServerConnection {
 public:
  XServerConnection();
  ~XServerConnection();
  XServerConnection(const XServerConnection&) = delete;
  XServerConnection& operator=(const XServerConnection&) = delete;

 private:
  void* display_ = nullptr;
};

// A window manager (openbox) running on the test's display for the scope, for
// what only a window manager does: frames with borders, moves and resizes.
class XWindowManager {
 public:
  XWindowManager();  // throws std::runtime_error when it does not come up
  ~XWindowManager();
  XWindowManager(const XWindowManager&) = delete;
  XWindowManager& operator=(const XWindowManager&) = delete;

 private:
  int pid_ = 0;
};

}  // namespace ostrane::testing

#include "testing/xuser/XUserSession.inl"
