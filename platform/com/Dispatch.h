#pragma once

// Late-bound access to an object's properties and methods by number (DISPID),
// with the name table a type library gives, and the events an object fires to
// the dispatch interfaces of its sinks.

#include "platform/com/Com.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrane::com {

using DISPID = std::int32_t;

// Stock members.
constexpr DISPID DISPID_READYSTATE = -525;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr DISPID DISPID_READYSTATECHANGE = -609;

// READYSTATE_COMPLETE: created and loaded.
constexpr std::int32_t READYSTATE_COMPLETE = 4;

// A value passed through dispatch: nothing, a 32-bit integer or a string.
using Variant = std::variant<std::monostate, std::int32_t, std::string>;

enum class InvokeKind { Method, PropertyGet, PropertyPut };

constexpr Guid IID_IDispatch{"{00020400-0000-0000-C000-000000000046}"};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetIDOfName(const std::string& name, DISPID* id) = 0;
  // `args` are the arguments of a method, or the one new value of a property put;
  // `result` (may be null) receives a method's or a property get's value.
  virtual HRESULT Invoke(DISPID id, InvokeKind kind, const std::vector<Variant>& args, Variant* result) = 0;
};

// One member of a dispatch interface as its type library names it.
struct DispatchMember {
  DISPID id;
  std::string name;
  bool readOnly = false;  // a property without put
};

// The name table of a dispatch interface: names match without regard to case.
class DispatchNames {
 public:
  explicit DispatchNames(std::vector<DispatchMember> members) : members_(std::move(members)) {}
  std::optional<DISPID> IdOf(const std::string& name) const;
  const DispatchMember* Find(DISPID id) const;
  const std::vector<DispatchMember>& Members() const { return members_; }

 private:
  std::vector<DispatchMember> members_;
};

// An object's outgoing events: sinks are dispatch interfaces called with the
// event's DISPID. Our own interface, identified by IID_IEventSource.
constexpr Guid IID_IEventSource{"{F4DEDD47-7429-49FF-8F43-41AF8B02A2A1}"};

class IEventSource : public IUnknown {
 public:
  // Holds a reference to `sink` until Unadvise; `*cookie` names the connection.
  virtual HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

// The sinks of one object, for its IEventSource.
class EventSinks {
 public:
  EventSinks() = default;
  ~EventSinks();
  EventSinks(const EventSinks&) = delete;
  EventSinks& operator=(const EventSinks&) = delete;

  HRESULT Advise(IDispatch* sink, std::uint32_t* cookie);
  HRESULT Unadvise(std::uint32_t cookie);
  // Calls every sink with the event (a method without arguments).
  void Fire(DISPID event);

 private:
  std::map<std::uint32_t, IDispatch*> sinks_;
  std::uint32_t next_ = 1;
};

}  // namespace ostrane::com
