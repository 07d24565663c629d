#pragma once

// The two columns a database of the older release lacks, added by the same two
// statements that end records/schema.sql.

namespace ostrane::tools {

inline constexpr char kAddDisableReverseLookup[] = "ALTER TABLE System ADD COLUMN DisableReverseLookup YESNO";
inline constexpr char kAddStoreToDisk[] = "ALTER TABLE Users ADD COLUMN StoreToDisk YESNO";

}  // namespace ostrane::tools
