/*
 * Builds JSON text in plain ASCII: free functions append one string or number, and the writer puts
 * the punctuation between them. Every value, key and opening bracket first goes through
 * `beforeValue`, which decides on a comma from one flag per open container and one flag set by
 * `key`. The text gathers in `text_`, and `take` hands it out without touching those flags, so a
 * document goes on correctly across calls.
 */
#include "sonconv/info/json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonconv {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscaped(std::string& out, std::uint8_t byte) {
    if (byte == '"' || byte == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(byte));
    } else if (byte >= 0x20 && byte <= 0x7E) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.append("\\u00");
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0F]);
    }
}

}  // namespace

void appendJsonString(std::string& out, std::span<const std::uint8_t> bytes) {
    out.push_back('"');
    for (const std::uint8_t byte : bytes) {
        appendEscaped(out, byte);
    }
    out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        appendEscaped(out, static_cast<std::uint8_t>(c));
    }
    out.push_back('"');
}

// The lead byte gives the length and the top bits, and each continuation byte adds six more: E2 82
// AC starts as 2, becomes 0x82, then 0x20AC. Empty input is valid.
bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07U;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0FU;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1FU;
        } else if (lead >= 0x80) {
            // Besides lone continuation bytes and 0xF5 upwards, this catches 0xC0 and 0xC1, which
            // could only start an overlong pair; the overlong check below can then leave out
            // length 2.
            return false;
        }
        // Has to come before the loop, which reads `bytes[i + k]` without a bound of its own.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            code = (code << 6) | (next & 0x3FU);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

void appendJsonText(std::string& out, std::string_view text) {
    const auto appendUnit = [&out](std::uint32_t unit) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(kHexDigits[(unit >> shift) & 0x0FU]);
        }
    };
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            appendEscaped(out, lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for a length of 2, 3
        // or 4.
        std::uint32_t code = lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3FU);
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            appendUnit(0xD800 + (code >> 10));
            appendUnit(0xDC00 + (code & 0x3FFU));
        } else {
            appendUnit(code);
        }
    }
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char digits[32];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    if (error != std::errc{}) {
        out.append("null");
        return;
    }
    out.append(digits, end);
}

// In [1,2] the 1 finds the array's flag false and sets it, so the 2 gets a comma. After a key the
// comma is already settled, and the value only clears `afterKey_`. Outside any container nothing
// is separated.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!opened_.empty()) {
        if (opened_.back()) {
            text_.push_back(',');
        }
        opened_.back() = true;
    }
}

void JsonWriter::beginObject() {
    // Runs before the push, so that the flag it sets is the parent's and not the new object's.
    beforeValue();
    text_.push_back('{');
    opened_.push_back(false);
}

void JsonWriter::endObject() {
    text_.push_back('}');
    // Uncovers the parent's flag, already true, so the next sibling gets its comma. With nothing
    // open, the pop would be undefined behaviour.
    opened_.pop_back();
}

void JsonWriter::beginArray() {
    beforeValue();
    text_.push_back('[');
    opened_.push_back(false);
}

void JsonWriter::endArray() {
    text_.push_back(']');
    opened_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendJsonString(text_, name);
    text_.push_back(':');
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    appendJsonString(text_, text);
}

void JsonWriter::string(std::span<const std::uint8_t> bytes) {
    beforeValue();
    appendJsonString(text_, bytes);
}

void JsonWriter::utf8(std::string_view text) {
    beforeValue();
    appendJsonText(text_, text);
}

void JsonWriter::number(std::uint64_t value) {
    beforeValue();
    text_.append(std::to_string(value));
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    text_.append(std::to_string(value));
}

void JsonWriter::number(double value) {
    beforeValue();
    appendJsonNumber(text_, value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    text_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    text_.append("null");
}

std::string JsonWriter::take() {
    std::string taken;
    taken.swap(text_);
    return taken;
}

}  // namespace sonconv
