#pragma once
// Printing the lines of a program's message table: standard output for messages, the console
// for progress lines.

#include <initializer_list>
#include <span>

#include "base/message_table.h"
#include "platform/platform.h"

namespace common {

/// Prints message `id` of `table` with `arguments` to standard output.
template <typename Id>
void printMessage(platform::Platform& platform, std::span<const base::MessageEntry<Id>> table,
                  Id id, std::initializer_list<base::MessageArgument> arguments = {}) {
    platform.writeOut(base::messageLine(table, id, arguments));
}

/// Writes message `id` of `table` with `arguments` straight to the console.
template <typename Id>
void printConsoleMessage(platform::Platform& platform,
                         std::span<const base::MessageEntry<Id>> table, Id id,
                         std::initializer_list<base::MessageArgument> arguments = {}) {
    platform.writeConsole(base::messageLine(table, id, arguments));
}

}  // namespace common
