/*
 * Implements lookups over a dispatch name table and the connection list behind IEventSource. Each
 * stored sink holds one reference from Advise until Unadvise or destruction.
 */
#include "platform/com/Dispatch.h"

#include <strings.h>

namespace ostrane::com {

std::optional<DISPID> DispatchNames::IdOf(const std::string& name) const {
  for (const auto& m : members_) {
    // strcasecmp ignores case; when names repeat, the first match wins.
    if (::strcasecmp(m.name.c_str(), name.c_str()) == 0) return m.id;
  }
  return std::nullopt;
}

const DispatchMember* DispatchNames::Find(DISPID id) const {
  for (const auto& m : members_) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

EventSinks::~EventSinks() {
  for (auto& [cookie, sink] : sinks_) sink->Release();
}

HRESULT EventSinks::Advise(IDispatch* sink, std::uint32_t* cookie) {
  if (!sink || !cookie) return E_POINTER;
  sink->AddRef();
  *cookie = next_++;
  sinks_[*cookie] = sink;
  return S_OK;
}

HRESULT EventSinks::Unadvise(std::uint32_t cookie) {
  auto it = sinks_.find(cookie);
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  IDispatch* sink = it->second;
  // The entry is erased before the release, so the map never holds a released sink.
  sinks_.erase(it);
  sink->Release();
  return S_OK;
}

void EventSinks::Fire(DISPID event) {
  // A sink may unadvise while it is called: call a copy, each held meanwhile.
  auto sinks = sinks_;
  for (auto& [cookie, sink] : sinks) sink->AddRef();
  for (auto& [cookie, sink] : sinks) {
    sink->Invoke(event, InvokeKind::Method, {}, nullptr);
    sink->Release();
  }
}

}  // namespace ostrane::com
