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
#include "sonconv/batch.h"
#include "sonconv/convert/pipeline.h"
#include "sonconv/info/info.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/io/output_file.h"
#include "sonconv/metadata/metadata_events.h"
#include "sonconv/metadata/metadata_wave.h"
#include "sonconv/options.h"
#include "sonconv/read/metadata_input.h"
#include "sonconv/read/play_scan.h"
#include "sonconv/read/sound_reader.h"
#include "sonconv/read/voc_player.h"
#include "sonconv/read/voc_reader.h"
#include "sonconv/read/wave_player.h"
#include "sonconv/read/wave_reader.h"
#include "sonconv/report/diagnostics.h"
#include "sonconv/report/messages.h"
#include "sonconv/report/names.h"
#include "sonconv/report/problems.h"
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
    // Keeps to the same rules as kindOfExtension: "a.b/take" becomes "a.b/take.voc", and
    // "dir/.wav" becomes "dir/.wav.voc".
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

// What the command line asks of the output, for an output of `kind`.
OutputRequest requestOf(const Options& options, FileKind kind) {
    OutputRequest request;
    request.kind = kind;
    request.bits = options.bits;
    request.channels = options.channels;
    request.encoding = options.encoding;
    request.oldLayout = options.oldLayout;
    request.metadata = options.metadata;
    request.rate = options.rate;
    request.dither = options.dither;
    request.maxSeconds = options.maxDuration;
    return request;
}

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

// One conversion: open the input, tell its kind, choose the output, check the target,
// convert. A step that fails records why in the run's error, or gives a usage error.
class Run {
  public:
    Run(const Options& options, storage::Storage& storage, Diagnostics& diagnostics)
        : options_(options), storage_(storage), diagnostics_(diagnostics) {
        here_ = storage_.openDirectory(storage::kNoDirectory, ".");
    }
    ~Run() {
        source_.reset();
        if (input_ != storage::kNoHandle) {
            storage_.close(input_);
        }
        storage_.closeDirectory(here_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    int go();

    // A VOC output keeps loops and silence blocks as blocks unless --loops or --silence
    // says otherwise; a WAVE output never does.
    bool keepsLoops() const {
        // Without metadata the loops are no blocks of the output: they are played.
        return options_.keepLoops ||
               (!options_.loopsGiven && options_.metadata && outputKind_ == FileKind::Voc);
    }
    bool keepsSilence() const {
        return options_.keepSilence || (!options_.silenceGiven && outputKind_ == FileKind::Voc);
    }

  private:
    int failed() {
        if (const auto& failure = error_.failure()) {
            diagnostics_.error(failureText(*failure, inputName_, outputName()));
        }
        return kStatusFailed;
    }
    int usage(const std::string& message) {
        diagnostics_.error(message);
        diagnostics_.raw(messageText(Message::TryHelp));
        return kStatusUsage;
    }
    std::string outputName() const {
        return toStandardOutput_ ? "standard output" : shownName(outputPath_);
    }
    bool openInput();
    bool detectInputKind();
    std::optional<std::string> chooseOutput();
    bool checkTarget();
    bool checkOutputFile();
    bool openFailed(const OutputOpenFailure& failure);
    bool commitFailed(const OutputFile& output) {
        // A file that took the target's name during the run is not replaced unasked.
        return output.existsNow()
                   ? error_.fail(Message::Exists, Subject::None, {shownName(outputPath_)})
                   : failWrite(error_, output.fault());
    }
    int convert();
    std::optional<PlayScan> scanInput(const WaveLayout* layout);
    bool withinLimits(const PlayScan& scan, bool outputCanSeek);
    /// The bytes of sound the scan says the output will hold, where it found a sound.
    std::optional<std::uint64_t> expectedBytes(const PlayScan& scan) const;
    /// Sets room aside for the output the scan expects.
    void reserveRoom(const PlayScan& scan, OutputFile& output) const;
    bool play(SoundReader& reader, OutputFile& output, WarningSink& warnings,
              const std::optional<PlayScan>& scan);

    /// The reason of the storage's last failure.
    std::string lastError() const {
        const int error = storage_.lastError();
        return std::strerror(error != 0 ? error : EIO);
    }

    const Options& options_;
    storage::Storage& storage_;
    Diagnostics& diagnostics_;
    RunError error_;
    storage::DirectoryHandle here_ = storage::kNoDirectory;  // the working directory
    storage::Handle input_ = storage::kNoHandle;
    storage::EntryStatus inputStatus_;
    std::optional<ByteSource> source_;
    // Where the input stood when the run began: the input starts there.
    std::int64_t inputStart_ = 0;
    std::string inputName_;
    FileKind inputKind_ = FileKind::Wave;
    FileKind outputKind_ = FileKind::Voc;
    std::string outputPath_;
    OutputTarget target_;                              // where the output path leads, for a file
    storage::Replace replace_ = storage::Replace::No;  // whether the rename may replace
    bool toStandardOutput_ = false;
    std::array<std::uint8_t, 20> signature_{};
};

bool Run::openInput() {
    const std::string& input = options_.operands[0];
    const bool fromStandardInput = input == "-";
    inputName_ = fromStandardInput ? "standard input" : shownName(input);
    input_ = fromStandardInput ? storage_.openStream(storage::Stream::Input)
                               : storage_.openFile(here_, input, storage::OpenMode::ReadWaiting);
    if (input_ == storage::kNoHandle) {
        return error_.fail(Message::SystemError, Subject::Input, {lastError()});
    }
    inputStart_ = std::max<std::int64_t>(storage_.tell(input_), 0);
    inputStatus_ = storage_.status(input_);
    if (inputStatus_.kind == storage::EntryKind::Directory) {
        return error_.fail(Message::SystemError, Subject::Input, {std::strerror(EISDIR)});
    }
    source_.emplace(ByteSource::fromStorage(storage_, input_));
    // A loop body too long for memory, read from a pipe, is kept in a temporary file there.
    const char* temporary = std::getenv("TMPDIR");
    source_->allowSpill(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
    return true;
}

bool Run::detectInputKind() {
    const auto kind = detectKind(source_->peek(formats::kVocHeaderSize));
    if (kind) {
        inputKind_ = *kind;
        return true;
    }
    if (source_->error() != 0) {
        return error_.fail(Message::CannotRead, Subject::Input, {std::strerror(source_->error())});
    }
    return error_.fail(Message::NeitherKind, Subject::Input);
}

std::optional<std::string> Run::chooseOutput() {
    const FileKind other = inputKind_ == FileKind::Wave ? FileKind::Voc : FileKind::Wave;
    outputKind_ = other;
    if (options_.type) {
        outputKind_ = *options_.type;
    } else if (options_.operands.size() > 1 && options_.operands[1] != "-") {
        // An extension of another kind of file (song.mp3) is a mistake, not a wish for the
        // other kind; a name without one gets the other kind.
        const std::string extension = extensionOf(options_.operands[1]);
        const auto named = kindOfExtension(extension);
        if (!extension.empty() && !named) {
            return messageText(Message::UnknownExtension, {options_.operands[1], extension});
        }
        outputKind_ = named.value_or(other);
    }
    if (outputKind_ == inputKind_ && !options_.type) {
        return messageText(Message::SameKindNeedsType,
                           {kindOption(outputKind_), kindName(outputKind_), kindName(inputKind_)});
    }
    if (outputKind_ == FileKind::Voc && options_.bits > 16) {
        return messageText(Message::VocCannotHold, {"-b " + std::to_string(options_.bits)});
    }
    if (outputKind_ == FileKind::Voc && options_.encoding == OutputEncoding::Float) {
        return messageText(Message::VocCannotHold, {"-e floating-point"});
    }
    if (outputKind_ == FileKind::Wave && isAdpcm8(options_.encoding)) {
        return messageText(Message::WaveCannotHold, {adpcmOption(options_.encoding)});
    }
    if (outputKind_ == FileKind::Wave && options_.oldLayout) {
        return messageText(Message::OldLayoutForWave);
    }
    if (outputKind_ == FileKind::Wave && (options_.keepLoops || options_.keepSilence)) {
        return messageText(Message::KeepForWave,
                           {options_.keepLoops ? "--loops=keep" : "--silence=keep"});
    }
    const SignatureChoice signature = chooseSignature(
        storage_, options_, outputKind_ == FileKind::Voc, std::getenv("SONCONV_VOC_SIGNATURE"));
    if (!signature.usageError.empty()) {
        return signature.usageError;
    }
    signature_ = signature.bytes;
    toStandardOutput_ = options_.operands.size() > 1 && options_.operands[1] == "-";
    // Binary data would garble the terminal; -t says that it is meant.
    if (toStandardOutput_ && !options_.type && storage_.isTerminal(storage::Stream::Output)) {
        return messageText(Message::SoundToTerminal);
    }
    outputPath_ = options_.operands.size() > 1
                      ? options_.operands[1]
                      : replacedExtension(options_.operands[0], outputKind_);
    return std::nullopt;
}

bool Run::checkTarget() {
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
    if (outputExists && outputStatus.device == inputStatus_.device &&
        outputStatus.inode == inputStatus_.inode &&
        inputStatus_.kind == storage::EntryKind::Regular) {
        return error_.fail(Message::SameFile, Subject::Input, {outputName()});
    }
    return toStandardOutput_ || checkOutputFile();
}

bool Run::checkOutputFile() {
    const std::string shown = shownName(outputPath_);
    if (target_.linkTarget && !target_.directoryExists) {
        return error_.fail(Message::LinkDirectoryMissing, Subject::Output,
                           {shownName(*target_.linkTarget)});
    }
    const storage::SpecialKind special = target_.status.special;
    const bool device = special == storage::SpecialKind::BlockDevice ||
                        special == storage::SpecialKind::CharacterDevice;
    if (device && !options_.yes && !isHarmlessDevice(outputPath_, target_)) {
        return error_.fail(Message::DeviceNeedsYes, Subject::None, {shown});
    }
    replace_ = options_.yes ? storage::Replace::Yes : storage::Replace::No;
    if (target_.status.kind != storage::EntryKind::Regular) {
        return true;
    }
    if (!storage_.mayWrite(here_, target_.path)) {
        return error_.fail(Message::ReadOnlyTarget, Subject::Output);
    }
    if (options_.yes) {
        return true;
    }
    const bool canAsk = !options_.noClobber && options_.operands[0] != "-" &&
                        storage_.isTerminal(storage::Stream::Input);
    if (!canAsk || !askToReplace(storage_, diagnostics_, shown)) {
        return error_.fail(Message::Exists, Subject::None, {shown});
    }
    replace_ = storage::Replace::Yes;
    return true;
}

bool Run::openFailed(const OutputOpenFailure& failure) {
    if (failure.temporary) {
        // The fault is the directory's (read-only, full of names): the message names it.
        return error_.fail(
            Message::CannotCreateTemporary, Subject::None,
            {shownName(failure.directory), shownName(outputPath_), std::strerror(failure.error)});
    }
    return error_.fail(Message::SystemError, Subject::Output, {std::strerror(failure.error)});
}

int Run::go() {
    if (!openInput() || !detectInputKind()) {
        return failed();
    }
    if (const auto problem = chooseOutput()) {
        return usage(*problem);
    }
    if (!checkTarget()) {
        return failed();
    }
    return convert();
}

bool Run::play(SoundReader& reader, OutputFile& output, WarningSink& warnings,
               const std::optional<PlayScan>& scan) {
    std::unique_ptr<FrameWriter> writer;
    OutputWarnings outputWarnings(diagnostics_, output.name(), options_.strict);
    if (outputKind_ == FileKind::Wave) {
        writer = std::make_unique<WaveWriter>(output, outputWarnings);
    } else {
        writer = std::make_unique<VocWriter>(output, options_.oldLayout, signature_,
                                             adpcmKindOf(options_.encoding));
    }
    Pipeline pipeline(requestOf(options_, outputKind_), *writer, error_, warnings);
    Progress progress(diagnostics_,
                      !options_.quiet && !options_.inBatch && diagnostics_.toTerminal(),
                      source_->size());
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
    RunContext context{pipeline, error_, warnings, progress, {}};
    context.play.playLoops = options_.playLoops && !keepsLoops();
    context.play.playSilence = options_.playSilence;
    context.play.keepSilence = keepsSilence();
    // A message that could not be written ends the run; under --strict, so does sound that a
    // writer lost.
    const bool ok = reader.play(context) && pipeline.finish() && !diagnostics_.failed() &&
                    (!outputWarnings.strictLoss() ||
                     error_.fail(outputWarnings.strictLoss()->kind, Subject::Output,
                                 outputWarnings.strictLoss()->detail)) &&
                    (output.commit() || commitFailed(output));
    progress.clear();
    diagnostics_.setBeforeMessage(nullptr, nullptr);
    return ok;
}

int Run::convert() {
    ReportedWarnings warnings(diagnostics_, inputName_, error_, options_.strict);
    std::unique_ptr<SoundReader> reader;
    const WaveLayout* layout = nullptr;
    if (inputKind_ == FileKind::Wave) {
        std::unique_ptr<WavePlayer> wave = openWave(*source_, options_.metadata, error_, warnings);
        layout = wave ? &wave->layout() : nullptr;
        reader = std::move(wave);
    } else {
        reader = std::make_unique<VocPlayer>(*source_, warnings);
    }
    if (!reader) {
        warnings.finish();
        return failed();
    }
    OutputOpenFailure openFailure;
    std::optional<OutputFile> output =
        toStandardOutput_ ? OutputFile::onStandardOutput(storage_, openFailure)
                          : OutputFile::open(storage_, here_, target_, shownName(outputPath_),
                                             replace_, openFailure);
    if (!output) {
        openFailed(openFailure);
        return failed();
    }
    const std::optional<PlayScan> scan = scanInput(layout);
    bool ok = !error_.failed() && (!scan || withinLimits(*scan, output->canSeek()));
    if (ok && scan) {
        reserveRoom(*scan, *output);
    }
    ok = ok && play(*reader, *output, warnings, scan);
    warnings.finish();
    if (!ok) {
        output->abandon();
        return failed();
    }
    return kStatusConverted;
}

std::optional<PlayScan> Run::scanInput(const WaveLayout* layout) {
    if (layout != nullptr) {
        return scanWave(*layout, source_->size());
    }
    if (inputKind_ != FileKind::Voc || !source_->canSeek()) {
        return std::nullopt;
    }
    // The scan reads the same handle from the input's start; the conversion's reading goes on
    // from where the handle is left, so it is put back there.
    const std::int64_t resume = storage_.tell(input_);
    if (resume < 0 || storage_.seek(input_, inputStart_, storage::SeekOrigin::Start) != 0) {
        error_.fail(Message::CannotRead, Subject::Input, {lastError()});
        return std::nullopt;
    }
    std::optional<PlayScan> scan;
    {
        ByteSource second = ByteSource::fromStorage(storage_, input_);
        const OutputRequest request = requestOf(options_, outputKind_);
        scan = scanVoc(
            second, options_.playLoops && !keepsLoops(), options_.playSilence && !keepsSilence(),
            [&request](const StreamFormat& first) { return outputFormatFor(first, request).rate; });
        // A read that fails here would fail the conversion as well.
        if (second.error() != 0) {
            error_.fail(Message::CannotRead, Subject::Input, {std::strerror(second.error())});
        }
    }
    if (storage_.seek(input_, resume, storage::SeekOrigin::Start) != 0) {
        error_.fail(Message::CannotRead, Subject::Input, {lastError()});
    }
    return scan;
}

std::optional<std::uint64_t> Run::expectedBytes(const PlayScan& scan) const {
    if (!scan.firstSound) {
        return std::nullopt;
    }
    const StreamFormat output = outputFormatFor(*scan.firstSound, requestOf(options_, outputKind_));
    const auto frames = static_cast<std::uint64_t>(scan.seconds * output.rate);
    return frames * output.frameSize();
}

void Run::reserveRoom(const PlayScan& scan, OutputFile& output) const {
    // Writing into room set aside beforehand costs the system about a quarter less than
    // growing the file as it is written. The headers, blocks and rounding add a little.
    constexpr std::uint64_t kSlack = 64 * 1024;
    constexpr std::uint64_t kMost = std::uint64_t{4} << 30;
    if (const std::optional<std::uint64_t> bytes = expectedBytes(scan)) {
        output.reserve(std::min(*bytes + kSlack, kMost));
    }
}

bool Run::withinLimits(const PlayScan& scan, bool outputCanSeek) {
    if (scan.seconds > static_cast<double>(options_.maxDuration)) {
        return error_.fail(
            Message::PastMaxDuration, Subject::Input,
            {durationText(scan.seconds), durationText(static_cast<double>(options_.maxDuration))});
    }
    if (!scan.firstSound || outputKind_ != FileKind::Wave || !outputCanSeek) {
        return true;
    }
    // Frames are rounded block by block, so the estimate can be a little off: only a size
    // past the limit by more than that is known to pass it.
    constexpr double kMargin = 1.001;
    const std::uint64_t bytes = *expectedBytes(scan);
    const auto surely = static_cast<std::uint64_t>(static_cast<double>(bytes) / kMargin);
    if (formats::pcmWaveRiffSize(surely) > formats::kLargestRiffSize) {
        return error_.fail(Message::WaveTooLarge, Subject::Output, {std::to_string(bytes >> 20)});
    }
    return true;
}

}  // namespace

int runSonconv(std::span<const std::string> args, storage::Storage& storage) {
    const ParsedOptions parsed = parseOptions(args);
    Diagnostics diagnostics(storage, parsed.options.quiet);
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
            diagnostics.error(messageText(Message::FileSystemError,
                                          {"standard output", std::strerror(out.failure())}));
            return kStatusFailed;
        }
        return kStatusConverted;
    }
    if (parsed.options.info) {
        return runInfo(parsed.options.operands, InfoForm{parsed.options.json, parsed.options.brief},
                       storage);
    }
    if (!parsed.options.outputDir.empty()) {
        BatchHooks hooks;
        hooks.convertOne = [&storage, &diagnostics](const Options& one) {
            Run run(one, storage, diagnostics);
            return run.go();
        };
        hooks.askToReplace = [&storage, &diagnostics](const std::string& path) {
            return askToReplace(storage, diagnostics, path);
        };
        const int status = runBatch(parsed.options, storage, diagnostics, hooks);
        return diagnostics.failed() ? kStatusFailed : status;
    }
    Run run(parsed.options, storage, diagnostics);
    const int status = run.go();
    // A message that could not be written ends the run, whatever it would have given.
    return diagnostics.failed() ? kStatusFailed : status;
}

}  // namespace sonconv
