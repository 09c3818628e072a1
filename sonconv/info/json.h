#pragma once
// A JSON writer for machine-readable output: a document is built member by member into a
// string, so that a caller can print it piece by piece and never hold more than one part of a
// large document. Strings are written byte for byte: printable ASCII as it is (with `"` and `\`
// escaped) and every other byte as \u00XX, so any byte string from a file gives valid JSON
// that reads back as the same byte values.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sonconv {

/// Appends `bytes` to `out` as a JSON string, quotes included. Bytes 0x20 to 0x7E stand as
/// they are, except `"` and `\`, which get a backslash; every other byte is written as
/// \u00XX with two lower-case hexadecimal digits.
void appendJsonString(std::string& out, std::span<const std::uint8_t> bytes);
void appendJsonString(std::string& out, std::string_view text);

/// Whether `bytes` are valid UTF-8: no stray or missing continuation byte, no overlong form,
/// no surrogate, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

/// Appends `text`, valid UTF-8, to `out` as a JSON string of its characters, in ASCII as the
/// rest of a document: printable ASCII as it is (`"` and `\` with a backslash), every other
/// character as \uXXXX (lower-case digits; a surrogate pair past U+FFFF), so no control
/// character reaches a terminal.
void appendJsonText(std::string& out, std::string_view text);

/// Appends `value` in the shortest form that reads back as the same double; a NaN or an
/// infinity, which JSON cannot hold, is written as null.
void appendJsonNumber(std::string& out, double value);

/// Writes one JSON document into `text`: values, arrays and objects, with the commas and
/// colons between them. The caller keeps the nesting right (every begin has its end, every
/// member of an object has a key); `text` can be taken and cleared at any point to print the
/// document in parts.
class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The name of the next member of the object being written.
    void key(std::string_view name);

    void string(std::string_view text);
    void string(std::span<const std::uint8_t> bytes);
    /// A string of characters: `text` must be valid UTF-8 (see appendJsonText).
    void utf8(std::string_view text);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void number(double value);
    void boolean(bool value);
    void null();

    /// A member of an object: its key, then its value.
    template <typename Value>
    void field(std::string_view name, const Value& value) {
        key(name);
        write(value);
    }

    /// The text written since the last `take`, and the writer ready to go on.
    std::string take();
    const std::string& text() const { return text_; }

  private:
    void beforeValue();
    void write(std::string_view text) { string(text); }
    void write(const char* text) { string(std::string_view{text}); }
    void write(const std::string& text) { string(std::string_view{text}); }
    void write(std::span<const std::uint8_t> bytes) { string(bytes); }
    void write(bool value) { boolean(value); }
    void write(double value) { number(value); }
    template <typename Integer>
    requires std::is_integral_v<Integer>
    void write(Integer value) {
        if constexpr (std::is_signed_v<Integer>) {
            number(static_cast<std::int64_t>(value));
        } else {
            number(static_cast<std::uint64_t>(value));
        }
    }

    std::string text_;
    /// One entry per open array or object: whether it has a member yet.
    std::vector<bool> opened_;
    bool afterKey_ = false;
};

}  // namespace sonconv
