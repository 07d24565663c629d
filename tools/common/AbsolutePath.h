#pragma once

// The directories the tools store are typed as absolute paths: a relative one
// would be resolved against whatever directory each server starts in, so the
// pages that take one refuse it, all with the same words.

#include "mailstore/DomainDirectory.h"

#include <string_view>

class QLineEdit;

namespace ostrane::tools {

bool IsAbsolutePath(std::string_view path);

// The refusal of a directory that is not absolute: kAbsolutePathText, the words
// every path that stores a domain directory uses.
using ostrane::kAbsolutePathText;

// True when the edit holds an absolute path; otherwise says so in a box and
// puts the focus on the edit.
bool RequireAbsolutePath(QLineEdit* edit);

}  // namespace ostrane::tools
