/*
 * Finds and drives a program's windows on the test's X display. Each window query opens a fresh
 * Xlib connection under an error handler that swallows errors. It walks the window tree for
 * viewable windows that carry a title, and filters them by exact title and by _NET_WM_PID. Pointer
 * and keyboard input run xdotool through Capture, where success means exit status 0. Grab copies a
 * window's pixels into an XPicture as 0xRRGGBB, which can count its colours or save itself as a
 * PPM. XServerConnection holds one display connection for its lifetime, and XWindowManager starts
 * openbox and waits until a window-manager check window is named on the root.
 */
#include "testing/xuser/XUserSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrane::testing {

namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  // Lets unique_ptr close each connection that OpenDisplay opens, on every return path of the
  // query using it.
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Windows come and go while the tree is walked or a window is read: a request
// about a window that has just gone fails with BadWindow, which the default
// handler turns into the end of the test process. Such a request reports its
// failure through its result instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

DisplayPtr OpenDisplay() {
  // In Xlib the error handler is process-wide, so it stays in force for every connection,
  // including XServerConnection's, after this call.
  XSetErrorHandler(IgnoreXError);
  // XOpenDisplay(nullptr) uses the DISPLAY variable; a null result makes every caller return its
  // empty or failure value.
  return DisplayPtr(XOpenDisplay(nullptr));
}

// A window property as it is stored: its format (8, 16 or 32 bits an item)
// and its items; nothing when the window does not have it.
struct PropertyValue {
  int format = 0;
  unsigned long items = 0;
  // Xlib allocates the property data, so XFree releases it.
  std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

std::optional<PropertyValue> ReadProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  PropertyValue value;
  // Asks for at most 4096 32-bit units without deleting the property; `after` counts anything left
  // beyond that and is not used. A missing property, or one of another type than `type`, leaves
  // data null, hence the second check.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &value.format, &value.items,
                         &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  value.data.reset(data);
  return value;
}

std::optional<std::string> TextProperty(Display* display, Window window, Atom property) {
  auto value = ReadProperty(display, window, property, AnyPropertyType);
  // Only format 8 is treated as text, and items is then a byte count, so the string needs no
  // terminating zero. AnyPropertyType lets both STRING and UTF8_STRING values through.
  if (!value || value->format != 8) return std::nullopt;
  return std::string(reinterpret_cast<char*>(value->data.get()), value->items);
}

// The first 32-bit item (a CARDINAL or a WINDOW), which Xlib hands over as a long.
std::optional<long> LongProperty(Display* display, Window window, Atom property, Atom type) {
  auto value = ReadProperty(display, window, property, type);
  if (!value || value->format != 32 || value->items < 1) return std::nullopt;
  // Xlib hands 32-bit items to the client as an array of long, so reading one long is right on
  // 64-bit systems too.
  return *reinterpret_cast<long*>(value->data.get());
}

std::string WindowTitle(Display* display, Window window) {
  // _NET_WM_NAME takes precedence over WM_NAME; a window with neither gets an empty title.
  if (auto title = TextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False))) return *title;
  return TextProperty(display, window, XA_WM_NAME).value_or("");
}

// Every viewable window that carries a title (top-level client windows, under
// a window manager's frames too), depth first.
void CollectTitled(Display* display, Window window, std::vector<Window>& out) {
  XWindowAttributes attributes;
  // The root itself is never collected, only walked.
  if (window != DefaultRootWindow(display)) {
    // An unviewable window ends the walk of its whole subtree, because children of an unmapped
    // window are not viewable either. A window that vanished meanwhile fails here under the
    // ignored error.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    if (TextProperty(display, window, XA_WM_NAME) ||
        TextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False))) {
      out.push_back(window);
    }
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A failed query, such as one for a window that has just gone, skips that subtree.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) CollectTitled(display, children[i], out);
  if (children) XFree(children);
}

std::vector<XWindowId> FindWindows(const std::optional<std::string>& title, int pid) {
  std::vector<XWindowId> found;
  // A new connection for each search, so each search sees the tree as it is now.
  DisplayPtr display = OpenDisplay();
  if (!display) return found;
  std::vector<Window> titled;
  CollectTitled(display.get(), DefaultRootWindow(display.get()), titled);
  const Atom pidAtom = XInternAtom(display.get(), "_NET_WM_PID", False);
  for (Window window : titled) {
    // Titles must match exactly; with no title requested, every titled window passes.
    if (title && WindowTitle(display.get(), window) != *title) continue;
    // pid 0 accepts any process. A window without _NET_WM_PID yields nullopt, which compares
    // unequal to pid, so the window is skipped.
    if (pid != 0 && LongProperty(display.get(), window, pidAtom, XA_CARDINAL) != pid) continue;
    found.push_back(window);
  }
  return found;
}

// Only success counts here; the command's output is discarded.
bool Run(const std::vector<std::string>& args) { return xuser::Capture(args).has_value(); }

// A window manager names its check window on the root window.
bool WindowManagerRuns() {
  DisplayPtr display = OpenDisplay();
  // Any window stored in _NET_SUPPORTING_WM_CHECK counts, so the presence of the property is the
  // whole test.
  return display && LongProperty(display.get(), DefaultRootWindow(display.get()),
                                 XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
}

}  // namespace

int XPicture::DistinctColours(int limit) const {
  // Stops as soon as `limit` distinct values have been seen. Example: limit 2 on pixels A, A, B
  // returns 2 at the third pixel without reading further.
  std::set<std::uint32_t> colours;
  for (std::uint32_t pixel : pixels) {
    colours.insert(pixel);
    if (static_cast<int>(colours.size()) >= limit) return limit;
  }
  return static_cast<int>(colours.size());
}

bool XPicture::SavePpm(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  // P6 header: width, height and maximum 255. Each pixel follows as 3 bytes, with red taken from
  // bits 16–23, green from bits 8–15 and blue from bits 0–7 by the char truncation.
  out << "P6\n" << width << " " << height << "\n255\n";
  for (std::uint32_t pixel : pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
  // The stream state reflects a failed open or a failed write.
  return static_cast<bool>(out);
}

namespace xuser {

std::optional<std::string> Capture(const std::vector<std::string>& args) {
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on stdout survives exec,
  // because dup2 clears the flag on the new descriptor.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH, so commands such as "xdotool" are found by name; the test's
  // environment is passed unchanged.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent closed its write end just above; otherwise read would never see end of file while
  // this process still held it.
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    // Reads until end of file, which comes when the child and anything it left running close
    // stdout.
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // On a failed spawn there is no child to wait for.
  if (spawned != 0) return std::nullopt;
  int status = 0;
  // Reaps the child; a wait interrupted by a signal is retried.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal or a nonzero exit counts as failure, and any output is discarded.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::vector<XWindowId> WindowsTitled(const std::string& title, int pid) { return FindWindows(title, pid); }

std::vector<XWindowId> WindowsOf(int pid) { return FindWindows(std::nullopt, pid); }

std::optional<XWindowId> WaitForWindow(const std::string& title, std::chrono::milliseconds timeout, int pid) {
  std::optional<XWindowId> window;
  // Polls the search until a match appears or the timeout passes, keeping the first match in walk
  // order.
  WaitFor(
      [&] {
        auto found = WindowsTitled(title, pid);
        if (!found.empty()) window = found.front();
        return window.has_value();
      },
      timeout);
  return window;
}

std::string Title(XWindowId window) {
  DisplayPtr display = OpenDisplay();
  return display ? WindowTitle(display.get(), window) : std::string();
}

std::optional<XGeometry> Geometry(XWindowId window) {
  DisplayPtr display = OpenDisplay();
  if (!display) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The position is the window's origin translated to root coordinates; under a window manager's
  // frame, that is the client area's corner inside the frame.
  if (!XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return XGeometry{x, y, attributes.width, attributes.height};
}

// --sync makes xdotool wait until the pointer has actually arrived.
bool MoveTo(XWindowId window, int x, int y) {
  // "--" ends the options: a point left of or above the window has negative coordinates.
  return Run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), "--", std::to_string(x),
              std::to_string(y)});
}

bool Click(XWindowId window, int x, int y, int button, int count) {
  // Moves first, so the click lands at the given point; repeated clicks are 120 ms apart.
  return MoveTo(window, x, y) &&
         Run({"xdotool", "click", "--repeat", std::to_string(count), "--delay", "120", std::to_string(button)});
}

bool Press(int button) { return Run({"xdotool", "mousedown", std::to_string(button)}); }

bool Release(int button) { return Run({"xdotool", "mouseup", std::to_string(button)}); }

bool Drag(XWindowId window, int fromX, int fromY, int toX, int toY, int steps) {
  if (!MoveTo(window, fromX, fromY) || !Press()) return false;
  // Step k moves to the fraction k/steps of the way using integer division, so the last step lands
  // exactly on the target. Example: from x 0 to 10 in 3 steps gives 3, 6, 10. With steps 0 or less
  // there are no moves, and the button is released where it was pressed.
  for (int step = 1; step <= steps; ++step) {
    std::this_thread::sleep_for(30ms);
    MoveTo(window, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
  }
  std::this_thread::sleep_for(50ms);
  return Release();
}

// "--" keeps text that starts with '-' from being read as an option; keystrokes are 40 ms apart.
bool Type(const std::string& text) { return Run({"xdotool", "type", "--delay", "40", "--", text}); }

bool Key(const std::string& keys) { return Run({"xdotool", "key", "--delay", "40", keys}); }

bool Activate(XWindowId window) {
  const std::string id = std::to_string(window);
  // A window manager that has ended may leave its check window's name behind:
  // when it does not take the request, the focus is set directly.
  if (WindowManagerRuns() && Run({"xdotool", "windowactivate", "--sync", id})) return true;
  // Fallback when no window manager runs or it does not take the activation.
  return Run({"xdotool", "windowfocus", "--sync", id});
}

bool Close(XWindowId window) {
  DisplayPtr display = OpenDisplay();
  if (!display) return false;
  // Built like the WM_PROTOCOLS message a window manager sends: data.l[0] names WM_DELETE_WINDOW
  // and data.l[1] is the timestamp.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, XSendEvent delivers the event to the client that created the window.
  // A true result only means the request was queued, not that the window closed; XFlush sends it
  // before the connection is closed.
  const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
  XFlush(display.get());
  return sent;
}

std::optional<XPicture> Grab(XWindowId window) {
  DisplayPtr display = OpenDisplay();
  if (!display) return std::nullopt;
  XWindowAttributes attributes;
  // XGetImage fails on a window that is not viewable, so that case is turned away first.
  if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  XPicture picture{attributes.width, attributes.height, {}};
  // The product is taken in size_t so width times height cannot overflow int.
  picture.pixels.reserve(static_cast<size_t>(attributes.width) * attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    // Keeps the low 24 bits, which hold 0xRRGGBB on a 24-bit TrueColor visual; any higher bits are
    // dropped.
    for (int x = 0; x < attributes.width; ++x) picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace xuser

// Uses DISPLAY; a failed open leaves display_ null, and the destructor then has nothing to close.
XServerConnection::XServerConnection() : display_(XOpenDisplay(nullptr)) {}

XServerConnection::~XServerConnection() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

XWindowManager::XWindowManager() {
  char program[] = "openbox";
  char option[] = "--sm-disable";
  char* argv[] = {program, option, nullptr};
  // posix_spawnp finds openbox through PATH; --sm-disable keeps it from connecting to a session
  // manager.
  if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
    pid_ = 0;
    throw std::runtime_error("cannot start openbox");
  }
  // Waits the default 20 seconds for the check window to be named on the root.
  const bool up = xuser::WaitFor(WindowManagerRuns);
  if (!up) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Reset after killing and reaping the manager that did not come up.
    pid_ = 0;
    throw std::runtime_error("openbox did not come up");
  }
}

XWindowManager::~XWindowManager() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Blocks until openbox has exited after SIGTERM, retrying when a signal interrupts the wait.
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace ostrane::testing
