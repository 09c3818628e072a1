/*
 * Forms a finished line from a prefix, a text and typed arguments, and lists the slots a text
 * holds. Filling and listing both walk from one "%" to the next, pass over "%%" first and then ask
 * slotAt, so they agree on what a slot is. The prefix and the text are filled one after the other
 * into the same string, each with its own arguments.
 */
#include "base/message_table.h"

#include <cstdio>

#include "base/ascii.h"

namespace base {

namespace {

// A slot: its kind and how many bytes of the text it covers; `length` 0 when no slot starts
// at `text[at]` (which is a "%").
struct Slot {
    ArgumentKind kind = ArgumentKind::Text;
    std::size_t length = 0;
};

Slot slotAt(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("%s")) {
        return Slot{ArgumentKind::Text, 2};
    }
    if (rest.starts_with("%u")) {
        return Slot{ArgumentKind::Unsigned, 2};
    }
    if (rest.starts_with("%lu")) {
        return Slot{ArgumentKind::Unsigned, 3};
    }
    if (rest.starts_with("%d")) {
        return Slot{ArgumentKind::Signed, 2};
    }
    if (rest.starts_with("%ld")) {
        return Slot{ArgumentKind::Signed, 3};
    }
    return Slot{};
}

void appendArgument(std::string& line, const MessageArgument& argument, bool upperCaseStrings) {
    // Holds the longest 64-bit value: 20 digits, or a sign and 19 digits, with the terminating
    // zero.
    char number[24];
    int length = 0;
    switch (argument.kind) {
        case ArgumentKind::Text:
            // Both branches become a string_view; the upper-cased temporary lives to the end of
            // the statement, after += has copied it.
            line += upperCaseStrings ? toUpperAscii(std::string(argument.text)) : argument.text;
            return;
        case ArgumentKind::Unsigned:
            length = std::snprintf(number, sizeof number, "%lu", argument.unsignedNumber);
            break;
        case ArgumentKind::Signed:
            length = std::snprintf(number, sizeof number, "%ld", argument.signedNumber);
            break;
    }
    line.append(number, static_cast<std::size_t>(length));
}

// Appends `text` to `line` with the arguments in its slots.
void appendFilled(std::string& line, std::string_view text, bool upperCaseStrings,
                  std::span<const MessageArgument> arguments) {
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t percent = text.find('%', at);
        // Without a further "%", `percent` is npos and the count exceeds what is left, so substr
        // yields the whole tail.
        line += text.substr(at, percent - at);
        if (percent == std::string_view::npos) {
            return;
        }
        if (text.substr(percent).starts_with("%%")) {
            line += '%';
            at = percent + 2;
            continue;
        }
        const Slot slot = slotAt(text, percent);
        if (slot.length == 0) {
            line += '%';
            at = percent + 1;
            continue;
        }
        if (next < arguments.size()) {
            appendArgument(line, arguments[next], upperCaseStrings);
            ++next;
        }
        at = percent + slot.length;
    }
}

}  // namespace

MessageSlots messageSlots(std::string_view text) {
    MessageSlots slots;
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
        // The pair is taken whole, so "%%s" counts no slot: its "s" is plain text.
        if (text.substr(at).starts_with("%%")) {
            at += 2;
            continue;
        }
        const Slot slot = slotAt(text, at);
        if (slot.length == 0) {
            slots.wellFormed = false;
            ++at;
            continue;
        }
        slots.kinds.push_back(slot.kind);
        at += slot.length;
    }
    return slots;
}

std::string formatMessageLine(unsigned number, std::string_view prefix, std::string_view text,
                              bool upperCaseStrings, std::span<const MessageArgument> arguments) {
    std::string line;
    // A named object, because the span below only points at it and must not outlive it.
    const MessageArgument numberArgument(number);
    appendFilled(line, prefix, false, std::span<const MessageArgument>(&numberArgument, 1));
    appendFilled(line, text, upperCaseStrings, arguments);
    return line;
}

}  // namespace base
