#pragma once

// No exception may leave a Qt slot: Qt cannot carry it through the event loop and
// the program would end. Every slot body that can throw runs through GuardSlot.
// A database error is shown through the UI seam with the driver's text and the
// exclamation icon, as the programs report database failures; any other exception
// is shown with the stop icon. Either way the program goes on.

#include <concepts>
#include <exception>
#include <utility>

namespace ostrane::gui {

// Reports the exception currently being handled (call only from a catch block).
void ReportEscapedException() noexcept;

template <typename Body>
void GuardSlot(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportEscapedException();
  }
}

// Wraps a callable so that it runs guarded, for connect():
//   connect(button, &QPushButton::clicked, this, Guarded([this] { OnSave(); }));
template <typename Body>
auto Guarded(Body body) {
  // Constrained, so that Qt can tell how many of a signal's arguments it takes.
  return [body = std::move(body)](auto&&... args) mutable noexcept
           requires std::invocable<Body&, decltype(args)...>
  { GuardSlot([&] { body(std::forward<decltype(args)>(args)...); }); };
}

}  // namespace ostrane::gui
