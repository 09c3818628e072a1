#pragma once
// A program's message table and the one way its lines are formed: every line a program prints
// is an entry of its table, found by the program's own identifier and filled with typed
// arguments. Nothing here prints; the printers (message_printer.h) and any other writer take
// the finished line.

#include <array>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// What a slot of a message text takes, and what an argument is.
enum class ArgumentKind { Text, Unsigned, Signed };

/// One value put into a message: a string for "%s", an unsigned number for "%u" and "%lu", a
/// signed number for "%d" and "%ld".
struct MessageArgument {
    ArgumentKind kind = ArgumentKind::Text;
    std::string_view text;
    unsigned long unsignedNumber = 0;
    long signedNumber = 0;

    MessageArgument(std::string_view value) : kind(ArgumentKind::Text), text(value) {}
    MessageArgument(const std::string& value) : kind(ArgumentKind::Text), text(value) {}
    MessageArgument(const char* value) : kind(ArgumentKind::Text), text(value) {}
    template <std::unsigned_integral N>
    requires(!std::same_as<N, bool> && !std::same_as<N, char>) MessageArgument(N value)
        : kind(ArgumentKind::Unsigned), unsignedNumber(value) {}
    template <std::signed_integral N>
    requires(!std::same_as<N, char>) MessageArgument(N value)
        : kind(ArgumentKind::Signed), signedNumber(value) {}
};

/// One line of a program's table.
template <typename Id>
struct MessageEntry {
    Id id;
    /// The message number; 0 for a line without one.
    unsigned number = 0;
    /// Printed before the text; a "%u" in it stands for `number`.
    std::string_view prefix;
    /// The text. "%s" takes the next argument as a string, "%u" and "%lu" as an unsigned number,
    /// "%d" and "%ld" as a signed number; "%%" is one "%".
    std::string_view text;
    /// Whether the strings put into the text are turned to upper case (a-z only).
    bool upperCaseStrings = false;
};

/// The kinds of the slots of `text`, in order; false in `wellFormed` when it holds a "%" that
/// begins none of the slots above.
struct MessageSlots {
    std::vector<ArgumentKind> kinds;
    bool wellFormed = true;
};
MessageSlots messageSlots(std::string_view text);

/// The line of one entry: the prefix with the number, then the text with the arguments in its
/// slots, in order. Strings are put in byte for byte, so a "%" in a file name stays itself. An
/// argument is put in as what it is; a slot left without an argument stays empty, and
/// arguments beyond the slots are not used.
std::string formatMessageLine(unsigned number, std::string_view prefix, std::string_view text,
                              bool upperCaseStrings, std::span<const MessageArgument> arguments);

/// Whether `table` holds exactly one entry for each identifier below `idCount` (the values 0
/// to `idCount` - 1) and nothing else. A program checks its table with it at compile time, so
/// that an identifier without its entry does not build.
template <typename Id, std::size_t N>
constexpr bool hasOneEntryPerId(const std::array<MessageEntry<Id>, N>& table, Id idCount) {
    const auto count = static_cast<std::size_t>(idCount);
    if (N != count) {
        return false;
    }
    for (std::size_t id = 0; id < count; ++id) {
        std::size_t found = 0;
        for (const MessageEntry<Id>& entry : table) {
            found += static_cast<std::size_t>(entry.id) == id ? 1 : 0;
        }
        if (found != 1) {
            return false;
        }
    }
    return true;
}

/// The entry of `id`; the first entry when the table has none (tables checked with
/// `hasOneEntryPerId` have every identifier's entry).
template <typename Id>
const MessageEntry<Id>& findMessage(std::span<const MessageEntry<Id>> table, Id id) {
    for (const MessageEntry<Id>& entry : table) {
        if (entry.id == id) {
            return entry;
        }
    }
    return table.front();
}

/// The line of message `id` of `table` with `arguments`.
template <typename Id>
std::string messageLine(std::span<const MessageEntry<Id>> table, Id id,
                        std::initializer_list<MessageArgument> arguments = {}) {
    const MessageEntry<Id>& entry = findMessage(table, id);
    return formatMessageLine(entry.number, entry.prefix, entry.text, entry.upperCaseStrings,
                             std::span<const MessageArgument>(arguments.begin(), arguments.size()));
}

/// The question asked before an existing file is replaced, the name of the file in its slot.
inline constexpr std::string_view kOverwriteQuestionText =
    "%s exists, do you want to overwrite it ? (Y/N)";

/// The completion line of a converted file: the source's name, then the target's.
inline constexpr std::string_view kCompletionText = "%s -> %s done.\n";

}  // namespace base
