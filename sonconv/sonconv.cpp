#include "sonconv/sonconv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "sonconv/convert/pipeline.h"
#include "sonconv/info/info.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/io/output_file.h"
#include "sonconv/metadata/metadata_events.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/options.h"
#include "sonconv/read/metadata_input.h"
#include "sonconv/read/play_scan.h"
#include "sonconv/read/voc_player.h"
#include "sonconv/read/voc_reader.h"
#include "sonconv/read/wave_player.h"
#include "sonconv/read/wave_reader.h"
#include "sonconv/report/diagnostics.h"
#include "sonconv/report/messages.h"
#include "sonconv/report/names.h"
#include "sonconv/report/progress.h"
#include "sonconv/signature.h"
#include "sonconv/write/voc_writer.h"
#include "sonconv/write/wave_writer.h"

namespace sonconv {

namespace {

// Seconds as H:MM:SS, rounded down.
std::string durationText(double seconds) {
    const auto whole = static_cast<std::uint64_t>(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
    return text;
}

std::optional<codecs::PackedAdpcmKind> adpcmKindOf(OutputEncoding encoding) {
    switch (encoding) {
        case OutputEncoding::Adpcm8To4:
            return codecs::PackedAdpcmKind::Bits4;
        case OutputEncoding::Adpcm8To3:
            return codecs::PackedAdpcmKind::Bits2_6;
        case OutputEncoding::Adpcm8To2:
            return codecs::PackedAdpcmKind::Bits2;
        default:
            return std::nullopt;
    }
}

const char* adpcmOption(OutputEncoding encoding) {
    return encoding == OutputEncoding::Adpcm8To4   ? "-e adpcm8-4"
           : encoding == OutputEncoding::Adpcm8To3 ? "-e adpcm8-2.6"
                                                   : "-e adpcm8-2";
}

const char* kindName(FileKind kind) {
    return kind == FileKind::Wave ? "WAVE" : "VOC";
}
const char* kindOption(FileKind kind) {
    return kind == FileKind::Wave ? "wav" : "voc";
}

// The extension of the last component of `path`, without its dot; empty when it has none (a
// name that starts with its only dot, or ends in it, has none).
std::string extensionOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return base.substr(dot + 1);
}

// The kind that an extension names, in any case.
std::optional<FileKind> kindOfExtension(std::string_view extension) {
    if (base::equalsIgnoringCase(extension, "wav") || base::equalsIgnoringCase(extension, "wave")) {
        return FileKind::Wave;
    }
    if (base::equalsIgnoringCase(extension, "voc")) {
        return FileKind::Voc;
    }
    return std::nullopt;
}

// INPUT's name with its extension replaced by that of `kind`, in the same directory.
std::string replacedExtension(const std::string& path, FileKind kind) {
    const auto slash = path.rfind('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    std::string stem = path;
    if (dot != std::string::npos && dot > baseStart) {
        stem = path.substr(0, dot);
    }
    return stem + (kind == FileKind::Wave ? ".wav" : ".voc");
}

/// Asks on standard error and reads the answer's line from standard input: true for y or Y.
bool askToReplace(storage::Storage& storage, const Diagnostics& diagnostics,
                  const std::string& path) {
    diagnostics.raw(messageText(Message::ReplaceQuestion, {path}));
    if (diagnostics.failed()) {
        return false;
    }
    const storage::Handle keys = storage.openStream(storage::Stream::Input);
    char answer = 0;
    std::uint8_t c = 0;
    bool first = true;
    while (keys != storage::kNoHandle && storage.read(keys, std::span(&c, 1)) == 1 && c != '\n') {
        if (first) {
            answer = static_cast<char>(c);
            first = false;
        }
    }
    if (keys != storage::kNoHandle) {
        storage.close(keys);
    }
    return answer == 'y' || answer == 'Y';
}

class Run {
  public:
    Run(const Options& options, storage::Storage& storage, Diagnostics& diagnostics)
        : options_(options), storage_(storage), diagnostics_(diagnostics) {
        here_ = storage_.openDirectory(storage::kNoDirectory, ".");
    }
    ~Run() {
        if (input_ != storage::kNoHandle) {
            storage_.close(input_);
        }
        storage_.closeDirectory(here_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    int go();

  private:
    int fail(const std::string& message) {
        diagnostics_.error(message);
        return kStatusFailed;
    }
    int usage(const std::string& message) {
        diagnostics_.error(message);
        diagnostics_.raw(messageText(Message::TryHelp));
        return kStatusUsage;
    }
    int convert(ByteSource& source, FileKind inputKind, const OutputRequest& request);
    /// Checks the output file before anything is read: a link whose directory is missing, a
    /// device without -y, a read-only file, an existing file without -y (asking where it can).
    /// The status of a refusal, or nothing when the output may be written (`replace_` set).
    std::optional<int> checkTarget(bool fromStandardInput);
    std::string openFailureText(const OutputOpenFailure& failure) const;
    std::optional<PlayScan> scanInput(const ByteSource& source, FileKind inputKind,
                                      const WaveLayout* layout);
    std::string refusal(const PlayScan& scan, const OutputRequest& request,
                        bool outputCanSeek) const;

    /// The reason of the storage's last failure.
    std::string lastError() const {
        const int error = storage_.lastError();
        return std::strerror(error != 0 ? error : EIO);
    }

    const Options& options_;
    storage::Storage& storage_;
    Diagnostics& diagnostics_;
    storage::DirectoryHandle here_ = storage::kNoDirectory;  // the working directory
    storage::Handle input_ = storage::kNoHandle;
    // Where the input stood when the run began: the input starts there.
    std::int64_t inputStart_ = 0;
    // The errno of a read or seek of the scan that failed, 0 when none did.
    int scanError_ = 0;
    std::string inputName_;
    std::string outputPath_;
    OutputTarget target_;                              // where the output path leads, for a file
    storage::Replace replace_ = storage::Replace::No;  // whether the rename may replace
    bool toStandardOutput_ = false;
    std::array<std::uint8_t, 20> signature_{};
};

namespace {

/// Whether the device a path leads to is one that takes any bytes without harm, or a stream
/// the caller gave: the bit bucket, a terminal, or a descriptor of the caller's.
bool isHarmlessDevice(const std::string& given, const OutputTarget& target) {
    for (const std::string_view name : {"/dev/null", "/dev/zero", "/dev/full"}) {
        if (given == name || target.path == name) {
            return true;
        }
    }
    for (const std::string_view prefix : {"/dev/std", "/dev/fd/", "/proc/self/fd/"}) {
        if (given.starts_with(prefix)) {
            return true;
        }
    }
    for (const std::string_view prefix : {"/dev/tty", "/dev/pts/", "/dev/console"}) {
        if (target.path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string Run::openFailureText(const OutputOpenFailure& failure) const {
    if (failure.temporary) {
        // The fault is the directory's (read-only, full of names): the message names it.
        return messageText(
            Message::CannotCreateTemporary,
            {shownName(failure.directory), shownName(outputPath_), std::strerror(failure.error)});
    }
    return messageText(Message::SystemError,
                       {toStandardOutput_ ? "standard output" : shownName(outputPath_),
                        std::strerror(failure.error)});
}

std::optional<int> Run::checkTarget(bool fromStandardInput) {
    const std::string shown = shownName(outputPath_);
    if (target_.linkTarget && !target_.directoryExists) {
        return fail(
            messageText(Message::LinkDirectoryMissing, {shown, shownName(*target_.linkTarget)}));
    }
    const storage::SpecialKind special = target_.status.special;
    const bool device = special == storage::SpecialKind::BlockDevice ||
                        special == storage::SpecialKind::CharacterDevice;
    if (device && !options_.yes && !isHarmlessDevice(outputPath_, target_)) {
        return fail(messageText(Message::DeviceNeedsYes, {shown}));
    }
    replace_ = options_.yes ? storage::Replace::Yes : storage::Replace::No;
    if (target_.status.kind != storage::EntryKind::Regular) {
        return std::nullopt;
    }
    if (!storage_.mayWrite(here_, target_.path)) {
        return fail(messageText(Message::ReadOnlyTarget, {shown}));
    }
    if (options_.yes) {
        return std::nullopt;
    }
    const bool canAsk =
        !options_.noClobber && !fromStandardInput && storage_.isTerminal(storage::Stream::Input);
    if (!canAsk || !askToReplace(storage_, diagnostics_, shown)) {
        return fail(messageText(Message::Exists, {shown}));
    }
    replace_ = storage::Replace::Yes;
    return std::nullopt;
}

int Run::go() {
    const std::string& input = options_.operands[0];
    const bool fromStandardInput = input == "-";
    inputName_ = fromStandardInput ? "standard input" : shownName(input);
    input_ = fromStandardInput ? storage_.openStream(storage::Stream::Input)
                               : storage_.openFile(here_, input, storage::OpenMode::ReadWaiting);
    if (input_ == storage::kNoHandle) {
        return fail(messageText(Message::SystemError, {inputName_, lastError()}));
    }
    inputStart_ = std::max<std::int64_t>(storage_.tell(input_), 0);
    const storage::EntryStatus inputStatus = storage_.status(input_);
    if (inputStatus.kind == storage::EntryKind::Directory) {
        return fail(messageText(Message::SystemError, {inputName_, std::strerror(EISDIR)}));
    }

    ByteSource source = ByteSource::fromStorage(storage_, input_);
    const auto head = source.peek(formats::kVocHeaderSize);
    FileKind inputKind = FileKind::Wave;
    if (head.size() >= formats::kRiffPreambleSize && formats::tagAt(head, 0, formats::kRiffTag) &&
        formats::tagAt(head, 8, formats::kWaveTag)) {
        inputKind = FileKind::Wave;
    } else if (formats::isVocFile(head)) {
        inputKind = FileKind::Voc;
    } else if (source.error() != 0) {
        return fail(messageText(Message::CannotRead, {inputName_, std::strerror(source.error())}));
    } else {
        return fail(messageText(Message::NeitherKind, {inputName_}));
    }

    const FileKind other = inputKind == FileKind::Wave ? FileKind::Voc : FileKind::Wave;
    FileKind outputKind = other;
    if (options_.type) {
        outputKind = *options_.type;
    } else if (options_.operands.size() > 1 && options_.operands[1] != "-") {
        // An extension of another kind of file (song.mp3) is a mistake, not a wish for the
        // other kind; a name without one gets the other kind.
        const std::string extension = extensionOf(options_.operands[1]);
        const auto named = kindOfExtension(extension);
        if (!extension.empty() && !named) {
            return usage(messageText(Message::UnknownExtension, {options_.operands[1], extension}));
        }
        outputKind = named.value_or(other);
    }
    if (outputKind == inputKind && !options_.type) {
        return usage(
            messageText(Message::SameKindNeedsType,
                        {kindOption(outputKind), kindName(outputKind), kindName(inputKind)}));
    }
    if (outputKind == FileKind::Voc && options_.bits > 16) {
        return usage(messageText(Message::VocCannotHold, {"-b " + std::to_string(options_.bits)}));
    }
    if (outputKind == FileKind::Voc && options_.encoding == OutputEncoding::Float) {
        return usage(messageText(Message::VocCannotHold, {"-e floating-point"}));
    }
    if (outputKind == FileKind::Wave && isAdpcm8(options_.encoding)) {
        return usage(messageText(Message::WaveCannotHold, {adpcmOption(options_.encoding)}));
    }
    if (outputKind == FileKind::Wave && options_.oldLayout) {
        return usage(messageText(Message::OldLayoutForWave));
    }
    const SignatureChoice signature = chooseSignature(
        storage_, options_, outputKind == FileKind::Voc, std::getenv("SONCONV_VOC_SIGNATURE"));
    if (!signature.usageError.empty()) {
        return usage(signature.usageError);
    }
    signature_ = signature.bytes;

    toStandardOutput_ = options_.operands.size() > 1 && options_.operands[1] == "-";
    // Binary data would garble the terminal; -t says that it is meant.
    if (toStandardOutput_ && !options_.type && storage_.isTerminal(storage::Stream::Output)) {
        return usage(messageText(Message::SoundToTerminal));
    }
    outputPath_ =
        options_.operands.size() > 1 ? options_.operands[1] : replacedExtension(input, outputKind);

    // The same file as input and output would be truncated before it is read.
    storage::EntryStatus outputStatus;
    if (toStandardOutput_) {
        const storage::Handle out = storage_.openStream(storage::Stream::Output);
        if (out != storage::kNoHandle) {
            outputStatus = storage_.status(out);
            storage_.close(out);
        }
    } else {
        target_ = findOutputTarget(storage_, here_, outputPath_);
        outputStatus = target_.status;
    }
    const bool outputExists = outputStatus.kind != storage::EntryKind::Missing &&
                              outputStatus.kind != storage::EntryKind::Unreachable;
    if (outputExists && outputStatus.device == inputStatus.device &&
        outputStatus.inode == inputStatus.inode &&
        inputStatus.kind == storage::EntryKind::Regular) {
        return fail(messageText(
            Message::SameFile,
            {inputName_, toStandardOutput_ ? "standard output" : shownName(outputPath_)}));
    }
    if (!toStandardOutput_) {
        if (const std::optional<int> refused = checkTarget(fromStandardInput)) {
            return *refused;
        }
    }

    OutputRequest request;
    request.kind = outputKind;
    request.bits = options_.bits;
    request.channels = options_.channels;
    request.encoding = options_.encoding;
    request.oldLayout = options_.oldLayout;
    request.metadata = options_.metadata;
    request.rate = options_.rate;
    request.dither = options_.dither;
    request.maxSeconds = options_.maxDuration;
    return convert(source, inputKind, request);
}

int Run::convert(ByteSource& source, FileKind inputKind, const OutputRequest& request) {
    std::optional<WaveLayout> layout;
    std::optional<VocScanner> scanner;
    std::optional<EventPlan> events;
    if (inputKind == FileKind::Wave) {
        std::optional<WaveStructureReader> structure;
        if (request.metadata) {
            structure.emplace();
        }
        layout = readWaveLayout(source, structure ? &*structure : nullptr);
        if (source.error() != 0) {
            return fail(
                messageText(Message::CannotRead, {inputName_, std::strerror(source.error())}));
        }
        if (!layout->dataSeen) {
            return fail(messageText(Message::NoDataChunk, {inputName_}));
        }
        if (!layout->formatSeen) {
            return fail(messageText(Message::NoFormatChunk, {inputName_}));
        }
        if (!layout->format.coding) {
            return fail(messageText(Message::CannotConvert, {inputName_, layout->format.problem}));
        }
        for (const WaveWarning& warning : layout->warnings) {
            diagnostics_.loss(inputName_ + ": " + warning.message);
        }
        if (structure) {
            events.emplace(readWaveStructure(source, *layout, *structure));
            for (const std::string& warning : structure->takeWarnings()) {
                diagnostics_.loss(inputName_ + ": " + warning);
            }
            if (source.error() != 0) {
                return fail(
                    messageText(Message::CannotRead, {inputName_, std::strerror(source.error())}));
            }
        }
    } else {
        scanner.emplace(source);
    }

    OutputOpenFailure openFailure;
    std::optional<OutputFile> output =
        toStandardOutput_ ? OutputFile::onStandardOutput(storage_, openFailure)
                          : OutputFile::open(storage_, here_, target_, shownName(outputPath_),
                                             replace_, openFailure);
    if (!output) {
        return fail(openFailureText(openFailure));
    }
    const std::optional<PlayScan> scan = scanInput(source, inputKind, layout ? &*layout : nullptr);
    if (scanError_ != 0) {
        output->abandon();
        return fail(messageText(Message::CannotRead, {inputName_, std::strerror(scanError_)}));
    }
    if (scan) {
        const std::string refused = refusal(*scan, request, output->canSeek());
        if (!refused.empty()) {
            output->abandon();
            return fail(refused);
        }
    }

    std::unique_ptr<FrameWriter> writer;
    if (request.kind == FileKind::Wave) {
        writer = std::make_unique<WaveOutput>(*output, diagnostics_);
    } else {
        writer = std::make_unique<VocOutput>(*output, request.oldLayout, signature_,
                                             adpcmKindOf(request.encoding));
    }
    Pipeline pipeline(request, *writer, diagnostics_, inputName_);
    Progress progress(diagnostics_, !options_.quiet && diagnostics_.toTerminal(), source.size());
    if (scan && scan->seconds > 0) {
        // Loops played again go back in the input: what is written tells how far the run is.
        progress.measureOutput(scan->seconds, [&pipeline] {
            const auto& format = pipeline.outputFormat();
            return format && format->rate > 0
                       ? static_cast<double>(pipeline.frames()) / format->rate
                       : 0.0;
        });
    }
    diagnostics_.setBeforeMessage([](void* context) { static_cast<Progress*>(context)->clear(); },
                                  &progress);

    std::string error;
    bool ok = false;
    if (inputKind == FileKind::Wave) {
        ok = playWave(source, *layout, pipeline, diagnostics_, inputName_, progress, error,
                      events ? &*events : nullptr);
    } else {
        VocPlayOptions play;
        play.playLoops = options_.playLoops;
        play.playSilence = options_.playSilence;
        ok = playVoc(*scanner, pipeline, play, diagnostics_, inputName_, progress, error);
    }
    if (ok && !pipeline.finish()) {
        ok = false;
        error = pipeline.error();
    }
    if (ok && diagnostics_.failed()) {
        ok = false;  // a message that could not be written ends the run
    }
    if (ok && !diagnostics_.strictFault().empty()) {
        ok = false;  // --strict: sound lost or changed is the run's fault
        error = diagnostics_.strictFault();
    }
    if (ok && !output->commit()) {
        ok = false;
        // A file that took the target's name during the run is not replaced unasked.
        error = output->existsNow() ? messageText(Message::Exists, {shownName(outputPath_)})
                                    : output->error();
    }
    progress.clear();
    diagnostics_.setBeforeMessage(nullptr, nullptr);
    if (!ok) {
        output->abandon();
        return fail(error.empty() ? pipeline.error() : error);
    }
    return kStatusConverted;
}

std::optional<PlayScan> Run::scanInput(const ByteSource& source, FileKind inputKind,
                                       const WaveLayout* layout) {
    if (layout != nullptr) {
        return scanWave(*layout, source.size());
    }
    if (inputKind != FileKind::Voc || !source.canSeek()) {
        return std::nullopt;
    }
    // The scan reads the same handle from the input's start; the conversion's reading goes on
    // from where the handle is left, so it is put back there.
    const auto storageError = [this] {
        const int error = storage_.lastError();
        return error != 0 ? error : EIO;
    };
    const std::int64_t resume = storage_.tell(input_);
    if (resume < 0 || storage_.seek(input_, inputStart_, storage::SeekOrigin::Start) != 0) {
        scanError_ = storageError();
        return std::nullopt;
    }
    std::optional<PlayScan> scan;
    {
        ByteSource second = ByteSource::fromStorage(storage_, input_);
        scan = scanVoc(second, options_.playLoops, options_.playSilence);
        scanError_ = second.error();
    }
    if (storage_.seek(input_, resume, storage::SeekOrigin::Start) != 0 && scanError_ == 0) {
        scanError_ = storageError();
    }
    return scanError_ == 0 ? scan : std::nullopt;
}

std::string Run::refusal(const PlayScan& scan, const OutputRequest& request,
                         bool outputCanSeek) const {
    if (scan.seconds > static_cast<double>(options_.maxDuration)) {
        return messageText(Message::PastMaxDuration,
                           {inputName_, durationText(scan.seconds),
                            durationText(static_cast<double>(options_.maxDuration))});
    }
    if (!scan.firstSound || request.kind != FileKind::Wave || !outputCanSeek) {
        return {};
    }
    const StreamFormat output = outputFormatFor(*scan.firstSound, request);
    // Frames are rounded block by block, so the estimate can be a little off: only a size
    // past the limit by more than that is known to pass it.
    constexpr double kMargin = 1.001;
    const auto frames = static_cast<std::uint64_t>(scan.seconds * output.rate);
    const std::uint64_t bytes = frames * output.frameSize();
    const auto surely = static_cast<std::uint64_t>(static_cast<double>(bytes) / kMargin);
    if (formats::pcmWaveRiffSize(surely) > formats::kLargestRiffSize) {
        return messageText(Message::WaveTooLarge,
                           {shownName(outputPath_), std::to_string(bytes >> 20)});
    }
    return {};
}

}  // namespace

int runSonconv(std::span<const std::string> args, storage::Storage& storage) {
    const ParsedOptions parsed = parseOptions(args);
    Diagnostics diagnostics(storage, parsed.options.quiet);
    diagnostics.setStrict(parsed.options.strict);
    if (!parsed.usageError.empty()) {
        diagnostics.error(parsed.usageError);
        diagnostics.raw(messageText(Message::TryHelp));
        return kStatusUsage;
    }
    if (parsed.options.help || parsed.options.version) {
        const std::string text = parsed.options.help ? helpText() : messageText(Message::Version);
        Diagnostics out(storage, false, storage::Stream::Output);
        out.raw(text);
        if (out.failed()) {
            // A help that does not reach its reader (a full disk, a closed pipe) is a failure.
            diagnostics.error(messageText(Message::SystemError,
                                          {"standard output", std::strerror(out.failure())}));
            return kStatusFailed;
        }
        return kStatusConverted;
    }
    if (parsed.options.info) {
        return runInfo(parsed.options.operands, InfoForm{parsed.options.json, parsed.options.brief},
                       storage);
    }
    Run run(parsed.options, storage, diagnostics);
    const int status = run.go();
    // A message that could not be written ends the run, whatever it would have given.
    return diagnostics.failed() ? kStatusFailed : status;
}

}  // namespace sonconv
