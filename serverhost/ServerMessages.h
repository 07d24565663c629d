#pragma once

// Window and thread messages between the servers, their session threads and the
// administration console, and the console window's title.

#include "platform/loop/Message.h"

namespace ostrane {

// Posted to the console window ("Vyn Server").
// wParam: the session thread's handle; lParam: the peer's IPv4 address as
// inet_addr gives it (network byte order).
constexpr unsigned WM_SMTP_SESSION_OPENED = WM_USER + 14;
// wParam: the session thread's handle; lParam: 0.
constexpr unsigned WM_SMTP_SESSION_CLOSED = WM_USER + 15;
// wParam: the session thread's handle; lParam: -1 at connect, the account's ID after login.
constexpr unsigned WM_POP3_SESSION_OPENED = WM_USER + 16;
// wParam: the session thread's handle; lParam: 0.
constexpr unsigned WM_POP3_SESSION_CLOSED = WM_USER + 17;
// Sent by a closing session to its own server's main window; wParam: the session thread's id.
constexpr unsigned WM_THREAD_DONE = WM_USER + 18;
// Posted by the sweep timer to every session thread: the SMTP server's number ...
constexpr unsigned WM_SMTP_IDLE_CHECK = WM_USER + 21;
// ... and the one of the POP3 and remote administration servers.
constexpr unsigned WM_IDLE_CHECK = WM_USER + 20;
// Posted by the domain wizard to the console window after it added a domain.
constexpr unsigned WM_DOMAIN_LIST_CHANGED = WM_USER + 25;

// The administration console's main window, found by this title for every post.
inline constexpr char kConsoleWindowTitle[] = "Vyn Server";

}  // namespace ostrane
