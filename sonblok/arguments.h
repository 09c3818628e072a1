#pragma once
// The command line: the switch test and the table that sorts the arguments into source,
// target and switches by their position.

#include <string>
#include <string_view>
#include <vector>

#include "sonblok/conversion_job.h"

namespace sonblok {

enum class Switch { None, EightBit, OldFormat, Help };

/// The switch an argument is: its first two characters compared with "/8", "/O" and "/?",
/// letters without regard to case; nothing after the second character is looked at, and an
/// argument shorter than two characters is no switch.
Switch switchOf(std::string_view argument);

enum class ArgumentsResult { Convert, Help };

/// Fills `source`, `target`, `targetGiven`, `eightBit` and `oldFormat` from the arguments
/// (at least one): the first is the source; with two or three arguments the second is a
/// switch or the target; with four or more it is always the target; the third and fourth are
/// switches or ignored; later ones are ignored. No argument is ever refused. Gives back Help
/// when the sole argument is "/?".
ArgumentsResult parseArguments(const std::vector<std::string>& arguments, Request& request);

}  // namespace sonblok
