// The --info run: opens each file, tells its kind by its content and lists it, printing the
// listing to standard output and what went wrong to standard error.

#include "sonconv/info/info.h"

#include <cerrno>
#include <cstring>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "sonconv/read/sound_reader.h"
#include "sonconv/report/names.h"

namespace sonconv {

namespace {

/// Parts of the listing are gathered up to this size before they are written.
constexpr std::size_t kOutputChunk = 64 * 1024;

/// The listing's way to standard output: gathered, written in chunks, the first failure kept.
struct Output {
    storage::Storage& storage;
    std::string pending;
    int error = 0;

    void add(std::string_view text) {
        pending.append(text);
        if (pending.size() >= kOutputChunk) {
            flush();
        }
    }
    void flush() {
        if (error == 0 && !pending.empty() &&
            !storage.writeStream(storage::Stream::Output, pending)) {
            error = storage.lastError() != 0 ? storage.lastError() : EIO;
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

/// Writes a message to standard error: false when the stream does not take it.
bool message(storage::Storage& storage, std::string_view name, std::string_view text) {
    std::string line = "sonconv: ";
    line.append(name).append(": ").append(text).push_back('\n');
    return storage.writeStream(storage::Stream::Console, line);
}

/// The file `name` ("-" standard input) opened for reading, or kNoHandle.
storage::Handle openInput(storage::Storage& storage, storage::DirectoryHandle directory,
                          const std::string& name) {
    if (name == "-") {
        return storage.openStream(storage::Stream::Input);
    }
    return storage.openFile(directory, name, storage::OpenMode::ReadWaiting);
}

}  // namespace

bool listInput(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink) {
    const auto start = source.peek(formats::kVocHeaderSize);
    const auto kind = detectKind(start);
    if (kind == FileKind::Wave) {
        listWave(source, name, form, sink);
        return true;
    }
    if (kind == FileKind::Voc || looksLikeVocHeader(start)) {
        listVoc(source, name, form, sink);
        return true;
    }
    return false;
}

int runInfo(const std::vector<std::string>& files, InfoForm form, storage::Storage& storage) {
    Output output{storage, {}, 0};
    const InfoSink sink = [&output](std::string_view text) { output.add(text); };
    const storage::DirectoryHandle here = storage.openDirectory(storage::kNoDirectory, ".");
    int status = 0;
    for (const std::string& name : files) {
        // What went wrong with this file; empty when it was listed.
        std::string problem;
        const storage::Handle handle = openInput(storage, here, name);
        if (handle == storage::kNoHandle) {
            const int error = storage.lastError() != 0 ? storage.lastError() : ENOENT;
            problem = std::string("cannot open: ") + std::strerror(error);
        } else {
            ByteSource source = ByteSource::fromStorage(storage, handle);
            const bool listed = listInput(source, name, form, sink);
            if (source.error() != 0) {
                problem = std::string("read error: ") + std::strerror(source.error());
            } else if (!listed) {
                problem =
                    "neither a WAVE file (no RIFF WAVE header) nor a VOC file (the version "
                    "check of its header does not add up)";
            }
            storage.close(handle);
            output.flush();
        }
        if (!problem.empty()) {
            status = 1;
            // A standard error that takes no message ends the run.
            if (!message(storage, shownName(name), problem)) {
                break;
            }
        }
        if (output.error != 0) {
            message(storage, "standard output", std::strerror(output.error));
            status = 1;
            break;
        }
    }
    storage.closeDirectory(here);
    return status;
}

}  // namespace sonconv
