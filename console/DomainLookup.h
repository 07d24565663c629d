#pragma once

// Small reads of [Domain] that several console dialogs share.

#include <optional>
#include <string>

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

// The name of the domain with that ID, or nothing when there is none.
std::optional<std::string> DomainNameOf(CDatabase& db, long domainId);

}  // namespace ostrane::console
