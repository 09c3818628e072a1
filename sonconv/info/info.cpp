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
#include "sonconv/report/problems.h"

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

/// Writes the line of `failure` to standard error: false when the stream does not take it.
bool message(storage::Storage& storage, const Failure& failure, const std::string& name) {
    return storage.writeStream(storage::Stream::Console,
                               "sonconv: " + failureText(failure, name, "standard output") + "\n");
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
        RunError error;
        const storage::Handle handle = openInput(storage, here, name);
        if (handle == storage::kNoHandle) {
            const int reason = storage.lastError() != 0 ? storage.lastError() : ENOENT;
            error.fail(Message::InfoCannotOpen, Subject::Input, {std::strerror(reason)});
        } else {
            ByteSource source = ByteSource::fromStorage(storage, handle);
            const bool listed = listInput(source, name, form, sink);
            if (source.error() != 0) {
                error.fail(Message::InfoReadError, Subject::Input, {std::strerror(source.error())});
            } else if (!listed) {
                error.fail(Message::InfoNeitherKind, Subject::Input);
            }
            storage.close(handle);
            output.flush();
        }
        if (error.failed()) {
            status = 1;
            // A standard error that takes no message ends the run.
            if (!message(storage, *error.failure(), shownName(name))) {
                break;
            }
        }
        if (output.error != 0) {
            error.fail(Message::SystemError, Subject::Output, {std::strerror(output.error)});
            message(storage, *error.failure(), shownName(name));
            status = 1;
            break;
        }
    }
    storage.closeDirectory(here);
    return status;
}

}  // namespace sonconv
