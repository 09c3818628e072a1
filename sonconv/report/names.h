#pragma once
// File names as messages show them: as they are, unless they hold control bytes, which would
// let a name forge lines or colours on a terminal; such a name is quoted in the shell's way
// ('a'$'\n''b'), so that it can be pasted back as one argument.

#include <string>
#include <string_view>

namespace sonconv {

/// `name` as messages show it.
std::string shownName(std::string_view name);

}  // namespace sonconv
