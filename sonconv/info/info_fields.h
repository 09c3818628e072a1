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
#include "sonconv/report/problems.h"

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

/// The warnings of one listing: the first of each kind kept whole, the rest of a kind only
/// counted, so that a file of a million faults lists in little memory.
class ListedWarnings : public WarningSink {
  public:
    void warn(Warning warning) override;
    /// Every warning counted, shown or not.
    std::uint64_t total() const { return total_; }
    const std::vector<Warning>& shown() const { return shown_; }
    /// The kinds that had more warnings than were kept, with the number not kept.
    std::vector<std::pair<Message, std::uint64_t>> beyondShown() const {
        return tally_.beyondShown();
    }

  private:
    std::vector<Warning> shown_;
    WarningTally tally_;
    std::uint64_t total_ = 0;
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
    /// The warnings: each one kept whole, then for each kind with more an object of its
    /// `kind` and the `count` not shown (in the text, a line that says so).
    void warnings(const ListedWarnings& warnings);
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
