#pragma once
// The one way the code marks a place that no run reaches.

#include <cstdlib>

namespace base {

/// Marks the end of a path that never comes here: after an exhaustive switch, or after a call
/// that ends the program but whose declaration cannot say so (a virtual call). Should it ever
/// be reached, the program stops at once rather than run on in an undefined state.
[[noreturn]] inline void notReached() {
    std::abort();
}

}  // namespace base
