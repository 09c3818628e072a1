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
    beforeValue();
    text_.push_back('{');
    opened_.push_back(false);
}

void JsonWriter::endObject() {
    text_.push_back('}');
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
