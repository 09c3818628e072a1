#pragma once
// What --info shows, as named fields, and the printer that writes them as text or as one JSON
// document. The VOC and WAVE listings describe a file once, as fields; the printer decides
// the form, so that the text and the JSON always show the same facts under the same names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sonconv/info/json.h"

namespace sonconv {

/// Receives the listing piece by piece.
using InfoSink = std::function<void(std::string_view)>;

/// Bytes known to be valid UTF-8, shown as the characters they encode.
struct Utf8Text {
    std::string text;
};

/// A value of a field: a count, a signed number, seconds or another real number, a yes or
/// no, a byte string (as found in the file, not necessarily text) or UTF-8 text.
using InfoValue = std::variant<std::uint64_t, std::int64_t, double, bool, std::string, Utf8Text>;

struct InfoField {
    /// The field's stable name, the same in the text and the JSON.
    std::string_view name;
    InfoValue value;
};

using InfoFields = std::vector<InfoField>;

/// A warning about a file: where it is, a stable name of its kind, and a sentence.
struct InfoWarning {
    std::uint64_t offset = 0;
    std::string_view kind;
    std::string message;
};

/// How --info shows a file: as text or as JSON, in full or, with `brief` (--short), as one
/// line: name, kind, the first sound's coding, rate, channels and bits, the duration and the
/// count of warnings.
struct InfoForm {
    constexpr InfoForm(bool asJson = false, bool oneLine = false) : json(asJson), brief(oneLine) {}
    bool json;
    bool brief;
};

/// Writes one document: `begin`, then lists and objects, then `end`. As JSON it is one object
/// on one line; as text, one "name: value" line per field, a line per list item, and the
/// warnings. Each part goes to the sink as soon as it is complete.
class InfoPrinter {
  public:
    InfoPrinter(InfoForm form, const InfoSink& sink)
        : json_(form.json), brief_(form.brief), sink_(sink) {}

    void begin(const InfoFields& fields);
    void beginList(std::string_view name);
    /// One element of the open list: a block or a chunk.
    void item(const InfoFields& fields);
    void endList();
    /// A member that is an object of its own (the WAVE format).
    void object(std::string_view name, const InfoFields& fields);
    /// Plain members after the lists.
    void fields(const InfoFields& fields);
    void warnings(const std::vector<InfoWarning>& warnings);
    /// The last members and the end of the document.
    void end(const InfoFields& fields);

  private:
    void flush();
    /// Takes the coding, rate, channels and bits of the first sound from `fields`.
    void noteSound(const InfoFields& fields);
    void writeBrief(double duration);

    bool json_;
    bool brief_;
    /// For the brief form: what the one line shows, gathered on the way.
    InfoFields summary_;
    bool soundNoted_ = false;
    std::uint64_t warningCount_ = 0;
    const InfoSink& sink_;
    JsonWriter writer_;
    std::string text_;
};

/// A byte string in the text listing: in double quotes, printable ASCII as it is (with `"`
/// and `\` escaped) and every other byte as \xNN.
std::string quotedText(std::string_view bytes);

}  // namespace sonconv
