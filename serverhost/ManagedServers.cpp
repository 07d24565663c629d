/*
 * Holds three fixed ManagedServer records as constants in this file. Each accessor returns a
 * reference to one of them, and ManagedServers lists their addresses, so all callers share the
 * same objects.
 */
#include "serverhost/ManagedServers.h"

namespace ostrane {
namespace {

constexpr ManagedServer kCorvane{"corvane", "Corvane", "Corvane Server", "CORVANE", "corvane"};
constexpr ManagedServer kSellivo{"sellivo", "Sellivo", "Sellivo Server", "SELLIVO", "sellivo"};
constexpr ManagedServer kDunmere{"dunmere", "Dunmere", "Dunmere Server", "DUNMERE", "dunmere"};

}  // namespace

const ManagedServer& CorvaneServer() { return kCorvane; }
const ManagedServer& SellivoServer() { return kSellivo; }
const ManagedServer& DunmereServer() { return kDunmere; }

const std::array<const ManagedServer*, 3>& ManagedServers() {
  // The pointers refer to namespace-scope constants, which live for the whole program.
  static constexpr std::array<const ManagedServer*, 3> kAll{&kCorvane, &kSellivo, &kDunmere};
  return kAll;
}

}  // namespace ostrane
