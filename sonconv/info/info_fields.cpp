/*
 * Renders named fields as text lines or as JSON and hands the finished parts to a sink. In the
 * full forms each printer call adds its part to a buffer, the JSON writer or `text_`, and `flush`
 * passes the buffer on. In the brief form nothing is written until `end`: `begin`, `item` and
 * `object` gather fields in `summary_`, and `warnings` stores the count. So `warnings` has to come
 * before `end`, and a printer serves one document, since the gathered state is not reset.
 */
#include "sonconv/info/info_fields.h"

#include <algorithm>
#include <cstdio>

namespace sonconv {

namespace {

// The alternative held chooses the JSON type. Byte strings and Utf8Text take different writer
// calls because only the latter is known to be valid UTF-8; the last branch takes both integers
// and the double.
void writeValue(JsonWriter& writer, const InfoValue& value) {
    std::visit(
        [&writer](const auto& v) {
            using Type = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<Type, std::string>) {
                writer.string(std::string_view{v});
            } else if constexpr (std::is_same_v<Type, Utf8Text>) {
                writer.utf8(v.text);
            } else if constexpr (std::is_same_v<Type, bool>) {
                writer.boolean(v);
            } else {
                writer.number(v);
            }
        },
        value);
}

void writeMembers(JsonWriter& writer, const InfoFields& fields) {
    for (const InfoField& field : fields) {
        writer.key(field.name);
        writeValue(writer, field.value);
    }
}

/// Whether `text` reads unquoted in the text form: letters, digits and . _ / + - only.
bool isWord(std::string_view text) {
    // An empty value is not a word, so that it shows as "" instead of leaving nothing after the
    // name.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        // Plain range tests do not depend on the locale, and bytes above 0x7F match none of them
        // whether char is signed or not.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '/' || c == '+' ||
                           c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string textOf(const InfoValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using Type = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<Type, std::string>) {
                // Words such as pcm8 stay bare. A string with a space or an equals sign gets
                // quotes, so that the name=value pairs sharing a line can still be told apart.
                return isWord(v) ? v : quotedText(v);
            } else if constexpr (std::is_same_v<Type, Utf8Text>) {
                std::string text;
                appendJsonText(text, v.text);
                return text;
            } else if constexpr (std::is_same_v<Type, bool>) {
                // Needs its own branch: std::to_string would take a bool too and print 1 or 0.
                return v ? "yes" : "no";
            } else if constexpr (std::is_same_v<Type, double>) {
                char digits[40];
                // Six decimals, so 1.5 shows as 1.500000; snprintf cuts the text to what the
                // buffer holds.
                std::snprintf(digits, sizeof digits, "%.6f", v);
                return digits;
            } else {
                return std::to_string(v);
            }
        },
        value);
}

void appendLines(std::string& text, const InfoFields& fields) {
    for (const InfoField& field : fields) {
        text.append(field.name).append(": ").append(textOf(field.value)).push_back('\n');
    }
}

}  // namespace

std::string quotedText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        // Where char is signed, a byte above 0x7F would be negative, and the shift below would
        // index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            text.push_back('\\');
            text.push_back(c);
        } else if (byte >= 0x20 && byte <= 0x7E) {
            text.push_back(c);
        } else {
            text.append("\\x");
            // High digit first: 0xE9 gives 14 and 9, written as \xe9.
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 0x0F]);
        }
    }
    text.push_back('"');
    return text;
}

void InfoPrinter::flush() {
    if (json_) {
        const std::string part = writer_.take();
        if (!part.empty()) {
            sink_(part);
        }
    } else if (!text_.empty()) {
        sink_(text_);
        // Without this the next flush would send the same text again.
        text_.clear();
    }
}

// Only the first field set with a coding counts, and later ones are ignored. A VOC extended block
// has a rate and channels but no coding, so it is passed over.
void InfoPrinter::noteSound(const InfoFields& fields) {
    const auto has = [&fields](std::string_view name) {
        return std::any_of(fields.begin(), fields.end(),
                           [name](const InfoField& field) { return field.name == name; });
    };
    if (!brief_ || soundNoted_ || !has("coding")) {
        return;
    }
    soundNoted_ = true;
    // The outer loop fixes the order on the line, whatever order the block or format listed the
    // fields in.
    for (const std::string_view name : {"coding", "rate", "channels", "bits"}) {
        for (const InfoField& field : fields) {
            if (field.name == name) {
                summary_.push_back(field);
            }
        }
    }
}

void InfoPrinter::writeBrief(double duration) {
    if (!soundNoted_) {
        summary_.push_back({"coding", std::string{"none"}});
        for (const std::string_view name : {"rate", "channels", "bits"}) {
            summary_.push_back({name, std::uint64_t{0}});
        }
    }
    summary_.push_back({"duration", duration});
    summary_.push_back({"warningCount", warningCount_});
    if (json_) {
        writer_.beginObject();
        writeMembers(writer_, summary_);
        writer_.endObject();
        // The newline goes straight to the sink, so the object must be flushed first or the
        // newline would precede it.
        flush();
        sink_("\n");
        return;
    }
    // "NAME: kind=voc coding=pcm8 rate=22050 ...": the name as the full listing quotes it.
    text_.append(textOf(summary_.front().value)).append(":");
    // Entry 0 is the file name, already written before the colon. This relies on `begin` having
    // been given the file field first.
    for (std::size_t i = 1; i < summary_.size(); ++i) {
        text_.append(" ").append(summary_[i].name).append("=").append(textOf(summary_[i].value));
    }
    text_.push_back('\n');
    flush();
}

void InfoPrinter::begin(const InfoFields& fields) {
    if (brief_) {
        for (const InfoField& field : fields) {
            if (field.name == "file" || field.name == "kind") {
                summary_.push_back(field);
            }
        }
        return;
    }
    if (json_) {
        // The object stays open across the calls that follow; `end` closes it.
        writer_.beginObject();
        writeMembers(writer_, fields);
    } else {
        appendLines(text_, fields);
    }
    flush();
}

void InfoPrinter::beginList(std::string_view name) {
    if (brief_) {
        return;
    }
    if (json_) {
        writer_.key(name);
        writer_.beginArray();
    } else {
        // Not flushed here: the heading leaves with the first item, or from `endList` when the
        // list is empty.
        text_.append(name).append(":\n");
    }
}

void InfoPrinter::item(const InfoFields& fields) {
    if (brief_) {
        noteSound(fields);
        return;
    }
    if (json_) {
        writer_.beginObject();
        writeMembers(writer_, fields);
        writer_.endObject();
    } else {
        // One space here and one before each field indent the item by two.
        text_.append(" ");
        for (const InfoField& field : fields) {
            text_.append(" ").append(field.name).append("=").append(textOf(field.value));
        }
        text_.push_back('\n');
    }
    flush();
}

void InfoPrinter::endList() {
    if (brief_) {
        return;
    }
    if (json_) {
        writer_.endArray();
    }
    flush();
}

void InfoPrinter::object(std::string_view name, const InfoFields& fields) {
    // The WAVE format arrives this way, so the brief line takes its sound from here as well as
    // from list items.
    if (brief_) {
        noteSound(fields);
        return;
    }
    if (json_) {
        writer_.key(name);
        writer_.beginObject();
        writeMembers(writer_, fields);
        writer_.endObject();
    } else {
        text_.append(name).append(":");
        for (const InfoField& field : fields) {
            text_.append(" ").append(field.name).append("=").append(textOf(field.value));
        }
        text_.push_back('\n');
    }
    flush();
}

void InfoPrinter::fields(const InfoFields& fields) {
    if (brief_) {
        return;
    }
    if (json_) {
        writeMembers(writer_, fields);
    } else {
        appendLines(text_, fields);
    }
    flush();
}

// The total rises for each warning, kept or not. The tally decides by kind whether to keep it, and
// reads the kind before the warning is moved away.
void ListedWarnings::warn(Warning warning) {
    ++total_;
    if (tally_.admit(warning.kind)) {
        shown_.push_back(std::move(warning));
    }
}

void InfoPrinter::warnings(const ListedWarnings& warnings) {
    if (brief_) {
        warningCount_ = warnings.total();
        return;
    }
    const auto beyond = warnings.beyondShown();
    if (json_) {
        writer_.key("warnings");
        writer_.beginArray();
        for (const Warning& warning : warnings.shown()) {
            writer_.beginObject();
            writer_.field("offset", warning.offset);
            writer_.field("kind", warningName(warning.kind));
            writer_.field("message", problemText(warning.kind, warning.detail));
            writer_.endObject();
        }
        // These entries have a count but no offset or message, which tells them from the warnings
        // kept whole.
        for (const auto& [kind, count] : beyond) {
            writer_.beginObject();
            writer_.field("kind", warningName(kind));
            writer_.field("count", count);
            writer_.endObject();
        }
        writer_.endArray();
    } else {
        text_.append("warnings: ").append(std::to_string(warnings.total())).push_back('\n');
        for (const Warning& warning : warnings.shown()) {
            text_.append("  ").append(problemText(warning.kind, warning.detail)).push_back('\n');
        }
        for (const auto& [kind, count] : beyond) {
            text_.append("  ")
                .append(
                    messageText(Message::MoreWarnings, {std::to_string(count), warningName(kind)}))
                .push_back('\n');
        }
    }
    flush();
}

void InfoPrinter::end(const InfoFields& fields) {
    if (brief_) {
        double duration = 0;
        for (const InfoField& field : fields) {
            // std::get throws on another alternative, so the type is tested first; without a
            // double duration the line shows 0.
            if (field.name == "duration" && std::holds_alternative<double>(field.value)) {
                duration = std::get<double>(field.value);
            }
        }
        writeBrief(duration);
        return;
    }
    if (json_) {
        writeMembers(writer_, fields);
        writer_.endObject();
        flush();
        sink_("\n");
        return;
    } else {
        appendLines(text_, fields);
        // The blank line parts this listing from the next one in the same output.
        text_.push_back('\n');
    }
    flush();
}

}  // namespace sonconv
