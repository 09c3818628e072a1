// The --info run: opens each file, tells its kind by its content and lists it, printing the
// listing to standard output and what went wrong to standard error.

#include "sonconv/info/info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"

namespace sonconv {

namespace {

/// Parts of the listing are gathered up to this size before they are written.
constexpr std::size_t kOutputChunk = 64 * 1024;

/// Writes all of `text` to `fd`; false (with errno) when a write fails.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// The listing's way to its descriptor: gathered, written in chunks, the first failure kept.
struct Output {
    int fd = 1;
    std::string pending;
    int error = 0;

    void add(std::string_view text) {
        pending.append(text);
        if (pending.size() >= kOutputChunk) {
            flush();
        }
    }
    void flush() {
        if (error == 0 && !writeAll(fd, pending)) {
            error = errno;
        }
        pending.clear();
    }
};

/// A header with the signature's closing byte and the header size of a VOC file: listed, so
/// that a file whose version check went wrong shows why it is not converted.
bool looksLikeVocHeader(std::span<const std::uint8_t> start) {
    constexpr std::size_t kSignatureEnd = formats::kVocSignature.size() - 1;
    return start.size() >= formats::kVocHeaderSize &&
           start[kSignatureEnd] == formats::kVocSignature.back() &&
           formats::loadLe16(start, kSignatureEnd + 1) == formats::kVocHeaderSize;
}

void message(int errFd, std::string_view name, std::string_view text) {
    std::string line = "sonconv: ";
    line.append(name).append(": ").append(text).push_back('\n');
    writeAll(errFd, line);
}

}  // namespace

bool listInput(ByteSource& source, std::string_view name, bool json, const InfoSink& sink) {
    const auto start = source.peek(formats::kVocHeaderSize);
    if (formats::tagAt(start, 0, formats::kRiffTag) &&
        formats::tagAt(start, 8, formats::kWaveTag)) {
        listWave(source, name, json, sink);
        return true;
    }
    if (formats::isVocFile(start) || looksLikeVocHeader(start)) {
        listVoc(source, name, json, sink);
        return true;
    }
    return false;
}

int runInfo(const std::vector<std::string>& files, bool json, const StandardStreams& streams) {
    const int errFd = streams.err;
    Output output{streams.out, {}, 0};
    const InfoSink sink = [&output](std::string_view text) { output.add(text); };
    int status = 0;
    for (const std::string& name : files) {
        const bool standardInput = name == "-";
        const int fd = standardInput ? streams.in : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            message(errFd, name, std::string("cannot open: ") + std::strerror(errno));
            status = 1;
            continue;
        }
        ByteSource source = ByteSource::fromDescriptor(fd);
        const bool listed = listInput(source, name, json, sink);
        if (source.error() != 0) {
            output.flush();
            message(errFd, name, std::string("read error: ") + std::strerror(source.error()));
            status = 1;
        } else if (!listed) {
            message(errFd, name,
                    "neither a WAVE file (no RIFF WAVE header) nor a VOC file (the version "
                    "check of its header does not add up)");
            status = 1;
        }
        if (!standardInput) {
            ::close(fd);
        }
        output.flush();
        if (output.error != 0) {
            message(errFd, "standard output", std::strerror(output.error));
            return 1;
        }
    }
    return status;
}

}  // namespace sonconv
