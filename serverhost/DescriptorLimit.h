#pragma once

// Every connection costs a server three descriptors (its socket and its
// thread's loop), so the soft limit a shell hands down (often 1,024) is raised
// to the hard limit at start. Running out is still handled (sessions are
// refused, the listener pauses); the raise only moves the point further out.

namespace ostrane {

// Sets the soft RLIMIT_NOFILE to the hard limit; false (nothing changed) when
// the limit cannot be read or set.
bool RaiseDescriptorLimit();

}  // namespace ostrane
