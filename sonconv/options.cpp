#include "sonconv/options.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include "sonconv/convert/rate/resampler.h"

namespace sonconv {

namespace {

enum LongOnly : int {
    kOld = 256,
    kLoops,
    kSilence,
    kNoMetadata,
    kHelp,
    kVersion,
    kInfo,
    kJson,
    kDither
};

constexpr const char* kShortOptions = ":t:b:c:e:r:ynq";

const option kLongOptions[] = {
    {"type", required_argument, nullptr, 't'},
    {"bits", required_argument, nullptr, 'b'},
    {"channels", required_argument, nullptr, 'c'},
    {"encoding", required_argument, nullptr, 'e'},
    {"rate", required_argument, nullptr, 'r'},
    {"dither", no_argument, nullptr, kDither},
    {"old", no_argument, nullptr, kOld},
    {"loops", required_argument, nullptr, kLoops},
    {"silence", required_argument, nullptr, kSilence},
    {"no-metadata", no_argument, nullptr, kNoMetadata},
    {"yes", no_argument, nullptr, 'y'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"info", no_argument, nullptr, kInfo},
    {"json", no_argument, nullptr, kJson},
    {nullptr, 0, nullptr, 0},
};

// A rate in Hz written as decimal digits, from kMinRate to kMaxRate; 0 when it is not one.
std::uint32_t rateOf(const char* value) {
    const std::size_t length = std::strlen(value);
    if (length == 0 || length > 7 || std::strspn(value, "0123456789") != length) {
        return 0;
    }
    const auto rate = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    return rate >= kMinRate && rate <= kMaxRate ? rate : 0;
}

std::string badValue(const std::string& option, const char* value, const char* allowed) {
    return "invalid value '" + std::string(value) + "' for " + option + " (" + allowed + ")";
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string> args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    // getopt_long permutes its argv: it works on a copy, program name first.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back("sonconv");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // GNU getopt moves the operands behind the options and stops at "--".
    optind = 0;  // starts afresh, so that the entry can be called more than once
    opterr = 0;
    while (true) {
        const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (c == -1) {
            for (int i = optind; i < argc; ++i) {
                o.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
            }
            break;
        }
        const std::string given = argv[static_cast<std::size_t>(optind - 1)];
        const char* value = optarg;
        switch (c) {
            case 't':
                if (std::strcmp(value, "wav") == 0) {
                    o.type = FileKind::Wave;
                } else if (std::strcmp(value, "voc") == 0) {
                    o.type = FileKind::Voc;
                } else {
                    parsed.usageError = badValue("-t", value, "wav or voc");
                }
                break;
            case 'b':
                if (std::strcmp(value, "8") == 0 || std::strcmp(value, "16") == 0) {
                    o.bits = static_cast<unsigned>(std::atoi(value));
                } else {
                    parsed.usageError = badValue("-b", value, "8 or 16");
                }
                break;
            case 'c':
                if (std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0) {
                    o.channels = static_cast<unsigned>(std::atoi(value));
                } else {
                    parsed.usageError = badValue("-c", value, "1 or 2");
                }
                break;
            case 'e':
                if (std::strcmp(value, "pcm") == 0) {
                    o.encoding = OutputEncoding::Pcm;
                } else if (std::strcmp(value, "alaw") == 0) {
                    o.encoding = OutputEncoding::Alaw;
                } else if (std::strcmp(value, "mulaw") == 0) {
                    o.encoding = OutputEncoding::Mulaw;
                } else {
                    parsed.usageError = badValue("-e", value, "pcm, alaw or mulaw");
                }
                break;
            case 'r':
                o.rate = rateOf(value);
                if (o.rate == 0) {
                    parsed.usageError = badValue("-r", value, "a rate from 1000 to 1000000 Hz");
                }
                break;
            case kDither:
                o.dither = true;
                break;
            case kOld:
                o.oldLayout = true;
                break;
            case kLoops:
                if (std::strcmp(value, "play") == 0 || std::strcmp(value, "once") == 0) {
                    o.playLoops = std::strcmp(value, "play") == 0;
                } else {
                    parsed.usageError = badValue("--loops", value, "play or once");
                }
                break;
            case kSilence:
                if (std::strcmp(value, "play") == 0 || std::strcmp(value, "skip") == 0) {
                    o.playSilence = std::strcmp(value, "play") == 0;
                } else {
                    parsed.usageError = badValue("--silence", value, "play or skip");
                }
                break;
            case kNoMetadata:
                o.metadata = false;
                break;
            case 'y':
                o.yes = true;
                break;
            case 'n':
                o.noClobber = true;
                break;
            case 'q':
                o.quiet = true;
                break;
            case kHelp:
                o.help = true;
                break;
            case kVersion:
                o.version = true;
                break;
            case kInfo:
                o.info = true;
                break;
            case kJson:
                o.json = true;
                break;
            case ':':
                parsed.usageError = "option '" + given + "' needs a value";
                break;
            default:
                if (optopt != 0) {
                    parsed.usageError =
                        std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
                } else {
                    parsed.usageError = "unrecognized option '" + given + "'";
                }
                break;
        }
        if (!parsed.usageError.empty()) {
            return parsed;
        }
    }
    if (o.help || o.version) {
        return parsed;
    }
    if (o.json && !o.info) {
        parsed.usageError = "--json is the form of --info: give --info --json FILE...";
        return parsed;
    }
    if (o.info) {
        if (o.operands.empty()) {
            parsed.usageError = "--info needs a FILE (or - for standard input)";
        }
        return parsed;
    }
    if (o.yes && o.noClobber) {
        parsed.usageError = "-y and -n cannot be given together";
    } else if (o.oldLayout && o.bits == 16) {
        parsed.usageError = "--old writes 8-bit PCM only: -b 16 cannot be given with it";
    } else if (o.oldLayout &&
               (o.encoding == OutputEncoding::Alaw || o.encoding == OutputEncoding::Mulaw)) {
        parsed.usageError =
            "--old writes 8-bit PCM only: -e alaw and -e mulaw cannot be given with it";
    } else if (o.bits != 0 &&
               (o.encoding == OutputEncoding::Alaw || o.encoding == OutputEncoding::Mulaw)) {
        parsed.usageError = "-b sets the width of PCM: it cannot be given with -e alaw or -e mulaw";
    } else if (o.type == FileKind::Wave && o.encoding != OutputEncoding::Default) {
        parsed.usageError = "-e sets the coding of a VOC file: a WAVE file is written as PCM";
    } else if (o.type == FileKind::Wave && o.oldLayout) {
        parsed.usageError = "--old is a layout of VOC files: it cannot be given for a WAVE file";
    } else if (o.operands.empty()) {
        parsed.usageError = "missing INPUT";
    } else if (o.operands.size() > 2) {
        parsed.usageError = "extra operand '" + o.operands[2] + "'";
    } else if (o.operands[0] == "-" && o.operands.size() < 2) {
        parsed.usageError =
            "reading standard input needs OUTPUT (a file, or - for standard output)";
    }
    return parsed;
}

std::string helpText() {
    return "Usage: sonconv [OPTION]... INPUT [OUTPUT]\n"
           "  or:  sonconv --info [--json] FILE...\n"
           "Convert a RIFF WAVE file to a VOC file, or a VOC file to a WAVE file, or show\n"
           "what each FILE holds.\n"
           "\n"
           "INPUT is a file or - (standard input); its kind is told by its content.\n"
           "OUTPUT is a file or - (standard output); its kind comes from -t, else from its\n"
           "extension, else it is the other kind. Without OUTPUT the output is INPUT with\n"
           "its extension replaced.\n"
           "\n"
           "  -t, --type=wav|voc       kind of OUTPUT (needed to write INPUT's own kind)\n"
           "  -b, --bits=8|16          width of the output's PCM samples\n"
           "  -c, --channels=1|2       channels of the output (1: the mean of all channels)\n"
           "  -r, --rate=HZ            rate of the output, 1000 to 1000000 (default: the\n"
           "                           first sound's)\n"
           "      --dither             TPDF dither where the width is reduced (16 to 8 bits,\n"
           "                           24 or 32 bits or float to 16); else rounding to nearest\n"
           "  -e, --encoding=pcm|alaw|mulaw\n"
           "                           coding of a VOC output (default: A-law and mu-law\n"
           "                           stay, everything else is PCM)\n"
           "      --old                the old VOC layout (8-bit PCM, time constants)\n"
           "      --loops=play|once    play loop bodies as often as they say (default),\n"
           "                           or once\n"
           "      --silence=play|skip  write silence blocks as silence (default), or not\n"
           "      --no-metadata        leave out markers, text and loops (kept by default\n"
           "                           as cue points, a comment and sampler loops in a\n"
           "                           WAVE file, and as their blocks in a VOC file)\n"
           "  -y, --yes                replace an existing OUTPUT\n"
           "  -n, --no-clobber         never replace an existing OUTPUT\n"
           "  -q, --quiet              print errors only\n"
           "      --info               list the blocks or chunks of each FILE, convert nothing\n"
           "      --json               with --info: one JSON document per FILE and line\n"
           "      --help               print this help and exit\n"
           "      --version            print the version and exit\n"
           "\n"
           "Exit status: 0 converted (perhaps with warnings), 1 failed, 2 bad usage.\n";
}

}  // namespace sonconv
