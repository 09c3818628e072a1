#include "sonconv/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "sonconv/convert/rate/resampler.h"
#include "sonconv/report/messages.h"

namespace sonconv {

namespace {

/// One option of the command line: its names, its value and what it does, and its lines in
/// --help. A new option is one more row of kOptionRows.
struct OptionRow {
    std::string_view longName;
    /// The short name; 0 for an option that has only the long one.
    char shortName = 0;
    /// The value as --help shows it ("wav|voc", "HZ"); empty for an option without a value.
    std::string_view valueName;
    /// The values taken, as the message about a bad value names them.
    std::string_view allowed;
    /// Stores the value (or the flag) into the options; false when the value is not taken.
    bool (*apply)(Options& options, std::string_view value) = nullptr;
    /// The description in --help; a line feed starts a continuation line.
    std::string_view help;
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A rate in Hz from kMinRate to kMaxRate, written as decimal digits (22050) or, as SoX and
// FFmpeg take it, in kHz with a "k" (22k, 22.05k); 0 when it is not one or not a whole number
// of Hz.
std::uint32_t rateOf(std::string_view value) {
    std::uint64_t scale = 1;
    if (value.ends_with('k')) {
        value.remove_suffix(1);
        scale = 1000;
    }
    const std::size_t dot = value.find('.');
    const std::string_view whole = value.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view("0") : value.substr(dot + 1);
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() > 7 || fraction.size() > 3) {
        return 0;
    }
    std::uint64_t integer = 0;
    std::uint64_t part = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), integer);
    std::from_chars(fraction.data(), fraction.data() + fraction.size(), part);
    std::uint64_t tenths = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        tenths *= 10;
    }
    if (part * scale % tenths != 0) {
        return 0;
    }
    const std::uint64_t rate = integer * scale + part * scale / tenths;
    return rate >= kMinRate && rate <= kMaxRate ? static_cast<std::uint32_t>(rate) : 0;
}

// Stores `value` into `field` as the matching entry of `words` and `values`.
template <typename T, std::size_t N>
bool choose(T& field, std::string_view value, const std::string_view (&words)[N],
            const T (&values)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (value == words[i]) {
            field = values[i];
            return true;
        }
    }
    return false;
}

bool setType(Options& o, std::string_view v) {
    FileKind kind = FileKind::Wave;
    if (!choose(kind, v, {"wav", "voc"}, {FileKind::Wave, FileKind::Voc})) {
        return false;
    }
    o.type = kind;
    return true;
}

// The project's own names and SoX's and FFmpeg's spellings of the same codings.
bool setEncoding(Options& o, std::string_view v) {
    return choose(
        o.encoding, v,
        {"pcm", "alaw", "mulaw", "signed-integer", "unsigned-integer", "a-law", "u-law", "mu-law",
         "floating-point", "adpcm8-4", "adpcm8-2.6", "adpcm8-2"},
        {OutputEncoding::Pcm, OutputEncoding::Alaw, OutputEncoding::Mulaw,
         OutputEncoding::SignedPcm, OutputEncoding::UnsignedPcm, OutputEncoding::Alaw,
         OutputEncoding::Mulaw, OutputEncoding::Mulaw, OutputEncoding::Float,
         OutputEncoding::Adpcm8To4, OutputEncoding::Adpcm8To3, OutputEncoding::Adpcm8To2});
}

// Seconds of output: 1 to 10^9, in decimal digits.
bool setMaxDuration(Options& o, std::string_view v) {
    std::uint64_t seconds = 0;
    if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    std::from_chars(v.data(), v.data() + v.size(), seconds);
    if (seconds == 0 || seconds > 1'000'000'000) {
        return false;
    }
    o.maxDuration = seconds;
    return true;
}

bool setRate(Options& o, std::string_view v) {
    o.rate = rateOf(v);
    return o.rate != 0;
}

bool setSignature(Options& o, std::string_view v) {
    if (!isSignatureText(v)) {
        return false;
    }
    o.signature = std::string(v);
    return true;
}

bool setSignatureFrom(Options& o, std::string_view v) {
    if (v.empty()) {
        return false;
    }
    o.signatureFrom = std::string(v);
    return true;
}

bool setJobs(Options& o, std::string_view v) {
    unsigned jobs = 0;
    if (!allDigits(v) || v.size() > 4) {
        return false;
    }
    std::from_chars(v.data(), v.data() + v.size(), jobs);
    o.jobs = jobs;
    return jobs >= 1;
}

constexpr OptionRow kOptionRows[] = {
    {"type", 't', "wav|voc", "wav or voc",
     [](Options& o, std::string_view v) { return setType(o, v); },
     "kind of OUTPUT (needed to write INPUT's own kind)"},
    {"bits", 'b', "8|16|24|32", "8, 16, 24 or 32",
     [](Options& o, std::string_view v) {
         return choose(o.bits, v, {"8", "16", "24", "32"}, {8U, 16U, 24U, 32U});
     },
     "width of the output's PCM samples (24 and 32: WAVE)"},
    {"channels", 'c', "1|2", "1 or 2",
     [](Options& o, std::string_view v) {
         return choose(o.channels, v, {"1", "2"}, {1U, 2U});
     },
     "channels of the output (1: the mean of all channels)"},
    {"rate", 'r', "HZ", "a rate from 1000 to 1000000 Hz: 22050, 22.05k or 22k",
     [](Options& o, std::string_view v) { return setRate(o, v); },
     "rate of the output, 1000 to 1000000, also in kHz\n(22.05k; default: the first sound's)"},
    {"dither", 0, "", "", [](Options& o, std::string_view) { return o.dither = true; },
     "TPDF dither where the width is reduced (16 to 8 bits,\n24 or 32 bits or float to 16); "
     "else rounding to nearest"},
    {"encoding", 'e', "CODING",
     "pcm, alaw, mulaw, signed-integer, unsigned-integer, a-law, u-law, mu-law, "
     "floating-point, adpcm8-4, adpcm8-2.6 or adpcm8-2",
     [](Options& o, std::string_view v) { return setEncoding(o, v); },
     "coding of the output: pcm (or signed-integer,\nunsigned-integer), alaw (a-law), mulaw "
     "(u-law,\nmu-law), floating-point (WAVE: 32-bit float), or\nan 8-bit ADPCM of 4, 2.6 or 2 "
     "bits a sample (VOC,\nmono): adpcm8-4, adpcm8-2.6, adpcm8-2; default:\nPCM, and A-law and "
     "mu-law stay in a VOC output"},
    {"old", 0, "", "", [](Options& o, std::string_view) { return o.oldLayout = true; },
     "the old VOC layout (8-bit PCM or ADPCM, time\nconstants)"},
    {"signature", 0, "TEXT", "19 printable ASCII characters",
     [](Options& o, std::string_view v) { return setSignature(o, v); },
     "the signature text a VOC output starts with, 19\nprintable ASCII characters (default:\n"
     "$SONCONV_VOC_SIGNATURE, else sonconv's own)"},
    {"signature-from", 0, "FILE", "a VOC file",
     [](Options& o, std::string_view v) { return setSignatureFrom(o, v); },
     "start a VOC output with the signature of the VOC\nfile FILE (its first 20 bytes)"},
    {"loops", 0, "play|once|keep", "play, once or keep",
     [](Options& o, std::string_view v) {
         o.loopsGiven = true;
         o.keepLoops = v == "keep";
         return o.keepLoops || choose(o.playLoops, v, {"play", "once"}, {true, false});
     },
     "play loop bodies as often as they say (default for\na WAVE output), once, or keep them "
     "as loop\nblocks (default for a VOC output)"},
    {"silence", 0, "play|skip|keep", "play, skip or keep",
     [](Options& o, std::string_view v) {
         o.silenceGiven = true;
         o.keepSilence = v == "keep";
         return o.keepSilence || choose(o.playSilence, v, {"play", "skip"}, {true, false});
     },
     "write silence blocks as silence (default for a\nWAVE output), leave them out, or keep "
     "them as\nsilence blocks (default for a VOC output)"},
    {"no-metadata", 0, "", "",
     [](Options& o, std::string_view) {
         o.metadata = false;
         return true;
     },
     "leave out markers, text and loops (kept by default\nas cue points, a comment and "
     "sampler loops in a\nWAVE file, and as their blocks in a VOC file)"},
    {"max-duration", 0, "SECONDS", "seconds from 1 to 1000000000",
     [](Options& o, std::string_view v) { return setMaxDuration(o, v); },
     "the most output one INPUT may make (default 86400,\na day); past it the run fails"},
    {"output-dir", 'd', "DIR", "a directory",
     [](Options& o, std::string_view v) {
         o.outputDir = std::string(v);
         while (o.outputDir.size() > 1 && o.outputDir.back() == '/') {
             o.outputDir.pop_back();
         }
         return !v.empty();
     },
     "convert every INPUT into DIR, each named as a single\nOUTPUT would be"},
    {"recursive", 'R', "", "", [](Options& o, std::string_view) { return o.recursive = true; },
     "with -d: walk INPUTs that are directories, keeping\ntheir tree under DIR (links to "
     "directories are\nnot followed)"},
    {"jobs", 'j', "N", "a number from 1 to 9999",
     [](Options& o, std::string_view v) { return setJobs(o, v); },
     "with -d: N conversions at a time (default: one per\nprocessor)"},
    {"yes", 'y', "", "", [](Options& o, std::string_view) { return o.yes = true; },
     "replace an existing OUTPUT"},
    {"no-clobber", 'n', "", "", [](Options& o, std::string_view) { return o.noClobber = true; },
     "never replace an existing OUTPUT"},
    {"quiet", 'q', "", "", [](Options& o, std::string_view) { return o.quiet = true; },
     "print errors only"},
    {"strict", 0, "", "", [](Options& o, std::string_view) { return o.strict = true; },
     "make the warnings that mean sound was lost or\nchanged errors (status 1, nothing written): "
     "a file\ncut short, a damaged block passed over, a loop\nplayed once for want of memory, "
     "metadata left out,\na sound made into the first sound's format"},
    {"info", 0, "", "", [](Options& o, std::string_view) { return o.info = true; },
     "list the blocks or chunks of each FILE, convert nothing"},
    {"json", 0, "", "", [](Options& o, std::string_view) { return o.json = true; },
     "with --info: one JSON document per FILE and line"},
    {"short", 0, "", "", [](Options& o, std::string_view) { return o.brief = true; },
     "with --info: one line per FILE (kind, the first\nsound's coding, rate, channels and bits, "
     "the\nduration, the count of warnings)"},
    {"help", 0, "", "", [](Options& o, std::string_view) { return o.help = true; },
     "print this help and exit"},
    {"version", 0, "", "", [](Options& o, std::string_view) { return o.version = true; },
     "print the version and exit"},
};

// getopt's value for a long-only option: past every character, the row's index added.
constexpr int kLongOnlyBase = 256;

int getoptValue(const OptionRow& option, std::size_t row) {
    return option.shortName != 0 ? option.shortName : kLongOnlyBase + static_cast<int>(row);
}

// The short options for getopt_long: ':' first, so that a missing value is told apart.
std::string shortOptions() {
    std::string text = ":";
    for (const OptionRow& option : kOptionRows) {
        if (option.shortName != 0) {
            text += option.shortName;
            text += option.valueName.empty() ? "" : ":";
        }
    }
    return text;
}

// The long options for getopt_long, ended by the zero row it expects. The names point into
// the table's string literals, which end in a zero.
std::vector<option> longOptions() {
    std::vector<option> rows;
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i) {
        const OptionRow& option = kOptionRows[i];
        rows.push_back({option.longName.data(),
                        option.valueName.empty() ? no_argument : required_argument, nullptr,
                        getoptValue(option, i)});
    }
    rows.push_back({nullptr, 0, nullptr, 0});
    return rows;
}

const OptionRow* optionOf(int value) {
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i) {
        if (getoptValue(kOptionRows[i], i) == value) {
            return &kOptionRows[i];
        }
    }
    return nullptr;
}

// The name a message gives an option: its short name where it has one.
std::string displayName(const OptionRow& option) {
    return option.shortName != 0 ? std::string{'-', option.shortName}
                                 : "--" + std::string(option.longName);
}

// The long names that `given` ("--n", "--no=x") abbreviates, each as '--name', when it
// abbreviates more than one and names none exactly; empty otherwise.
std::string ambiguousPossibilities(std::string_view given) {
    if (!given.starts_with("--")) {
        return {};
    }
    const std::string_view name = given.substr(2, given.find('=') - 2);
    std::vector<std::string_view> matches;
    for (const OptionRow& option : kOptionRows) {
        if (option.longName == name) {
            return {};
        }
        if (option.longName.starts_with(name)) {
            matches.push_back(option.longName);
        }
    }
    if (matches.size() < 2) {
        return {};
    }
    std::sort(matches.begin(), matches.end());
    std::string possibilities;
    for (const std::string_view match : matches) {
        possibilities.append(possibilities.empty() ? "'--" : " '--").append(match) += '\'';
    }
    return possibilities;
}

// The usage error of an option that getopt_long did not take.
std::string unknownOption(const std::string& given) {
    if (optopt != 0) {
        return messageText(Message::InvalidShortOption,
                           {std::string(1, static_cast<char>(optopt))});
    }
    const std::string possibilities = ambiguousPossibilities(given);
    if (!possibilities.empty()) {
        const std::string name = given.substr(0, given.find('='));
        return messageText(Message::AmbiguousOption, {name, possibilities});
    }
    return messageText(Message::UnrecognizedOption, {given});
}

// What getopt_long's answer `c` does to the options; the usage error it makes, if any.
std::string applyOption(Options& o, int c, const std::string& given, const char* value) {
    if (c == ':') {
        return messageText(Message::OptionNeedsValue, {given});
    }
    const OptionRow* option = optionOf(c);
    if (option == nullptr) {
        return unknownOption(given);
    }
    const std::string_view text = value != nullptr ? value : "";
    if (!option->apply(o, text)) {
        return messageText(Message::InvalidOptionValue,
                           {text, displayName(*option), option->allowed});
    }
    return {};
}

// Options that cannot be given together, checked in this order for a conversion.
struct Conflict {
    bool (*holds)(const Options& options);
    Message message;
};

bool companding(const Options& o) {
    return o.encoding == OutputEncoding::Alaw || o.encoding == OutputEncoding::Mulaw;
}

constexpr Conflict kConflicts[] = {
    {[](const Options& o) { return o.yes && o.noClobber; }, Message::YesWithNoClobber},
    {[](const Options& o) { return o.signature && o.signatureFrom; }, Message::SignatureTwice},
    {[](const Options& o) { return o.oldLayout && o.bits > 8; }, Message::OldWithSixteenBits},
    {[](const Options& o) { return o.oldLayout && companding(o); }, Message::OldWithCompanding},
    {[](const Options& o) {
         return o.oldLayout &&
                (o.encoding == OutputEncoding::Float || o.encoding == OutputEncoding::SignedPcm);
     },
     Message::OldWithWideCoding},
    {[](const Options& o) { return o.bits != 0 && companding(o); }, Message::BitsWithCompanding},
    {[](const Options& o) { return o.bits != 0 && isAdpcm8(o.encoding); }, Message::Adpcm8WithBits},
    {[](const Options& o) { return o.channels == 2 && isAdpcm8(o.encoding); },
     Message::Adpcm8WithStereo},
    {[](const Options& o) { return o.dither && isAdpcm8(o.encoding); }, Message::Adpcm8WithDither},
    {[](const Options& o) {
         return o.encoding == OutputEncoding::Float && o.bits != 0 && o.bits != 32;
     },
     Message::BitsWithFloat},
    {[](const Options& o) { return o.encoding == OutputEncoding::SignedPcm && o.bits == 8; },
     Message::SignedEightBits},
    {[](const Options& o) { return o.encoding == OutputEncoding::UnsignedPcm && o.bits > 8; },
     Message::UnsignedWide},
    {[](const Options& o) { return o.type == FileKind::Wave && o.oldLayout; },
     Message::OldLayoutForWave},
};

// Why the options and operands of a complete command line do not make a run; empty when they
// do.
std::string combinationError(const Options& o) {
    if (o.help || o.version) {
        return {};
    }
    if (o.json && !o.info) {
        return messageText(Message::JsonNeedsInfo);
    }
    if (o.brief && !o.info) {
        return messageText(Message::ShortNeedsInfo);
    }
    if (o.info) {
        return o.operands.empty() ? messageText(Message::InfoNeedsFile) : std::string();
    }
    for (const Conflict& conflict : kConflicts) {
        if (conflict.holds(o)) {
            return messageText(conflict.message);
        }
    }
    if (o.operands.empty()) {
        return messageText(Message::MissingInput);
    }
    if (o.recursive && o.outputDir.empty()) {
        return messageText(Message::RecursiveNeedsDirectory);
    }
    if (!o.outputDir.empty()) {
        const bool standardInput =
            std::find(o.operands.begin(), o.operands.end(), "-") != o.operands.end();
        return standardInput ? messageText(Message::StandardInputInBatch) : std::string();
    }
    if (o.operands.size() > 2) {
        return messageText(Message::ExtraOperand, {o.operands[2]});
    }
    if (o.operands[0] == "-" && o.operands.size() < 2) {
        return messageText(Message::StandardInputNeedsOutput);
    }
    return {};
}

}  // namespace

bool isSignatureText(std::string_view text) {
    return text.size() == 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

ParsedOptions parseOptions(std::span<const std::string> args) {
    ParsedOptions parsed;
    // getopt_long permutes its argv: it works on a copy, program name first.
    std::vector<std::string> storage{"sonconv"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());
    const std::string shortNames = shortOptions();
    const std::vector<option> longNames = longOptions();

    // GNU getopt moves the operands behind the options and stops at "--".
    optind = 0;  // starts afresh, so that the entry can be called more than once
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv.data(), shortNames.c_str(), longNames.data(), nullptr)) !=
           -1) {
        const std::string given = argv[static_cast<std::size_t>(optind - 1)];
        parsed.usageError = applyOption(parsed.options, c, given, optarg);
        if (!parsed.usageError.empty()) {
            return parsed;
        }
    }
    for (int i = optind; i < argc; ++i) {
        parsed.options.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    parsed.usageError = combinationError(parsed.options);
    return parsed;
}

std::string helpText() {
    // The descriptions start in this column; a longer left side gets a line of its own.
    constexpr std::size_t kColumn = 27;
    std::string text = messageText(Message::HelpHead);
    for (const OptionRow& option : kOptionRows) {
        const std::size_t start = text.size();
        text.append(option.shortName != 0 ? "  -" : "     ");
        if (option.shortName != 0) {
            text.append(1, option.shortName).append(1, ',');
        }
        text.append(" --").append(option.longName);
        if (!option.valueName.empty()) {
            text.append(1, '=').append(option.valueName);
        }
        const std::size_t left = text.size() - start;
        if (left + 2 > kColumn) {
            text.append(1, '\n').append(kColumn, ' ');
        } else {
            text.append(kColumn - left, ' ');
        }
        for (const char ch : option.help) {
            text.append(1, ch);
            if (ch == '\n') {
                text.append(kColumn, ' ');
            }
        }
        text.append(1, '\n');
    }
    return text + messageText(Message::HelpTail);
}

}  // namespace sonconv
