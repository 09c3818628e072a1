/*
 * Settles the 20 bytes that open a VOC output. chooseSignature tries its sources in a fixed order
 * and stops at the first one given: an unusable one yields a usage error and does not fall through
 * to the next. Text goes through bytesOfText, a file through signatureOfFile, which accepts it
 * only if its header is that of a VOC file.
 */
#include "sonconv/signature.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/voc.h"
#include "sonconv/report/messages.h"
#include "sonconv/report/names.h"

namespace sonconv {

namespace {

// The text has to fit in the first 19 bytes: std::copy checks no bound, and the last byte is
// overwritten with 0x1A.
std::array<std::uint8_t, 20> bytesOfText(std::string_view text) {
    std::array<std::uint8_t, 20> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[19] = 0x1A;
    return bytes;
}

// The first 20 bytes of the VOC file at `path`.
SignatureChoice signatureOfFile(storage::Storage& storage, const std::string& path) {
    SignatureChoice choice;
    const storage::DirectoryHandle here = storage.openDirectory(storage::kNoDirectory, ".");
    const storage::Handle handle = storage.openFile(here, path, storage::OpenMode::ReadWaiting);
    storage.closeDirectory(here);
    if (handle == storage::kNoHandle) {
        choice.usageError = messageText(Message::FileSystemError,
                                        {shownName(path), std::strerror(storage.lastError())});
        return choice;
    }
    std::array<std::uint8_t, formats::kVocHeaderSize> header{};
    std::size_t got = 0;
    int readError = 0;
    // One read may bring fewer bytes than asked for, as from a pipe, so reading goes on until the
    // header is full, the input ends (0) or a read fails (negative).
    while (got < header.size()) {
        const long n = storage.read(handle, std::span(header).subspan(got));
        if (n <= 0) {
            // Kept now, because closing the handle may change the storage's last error.
            readError = n < 0 ? storage.lastError() : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    storage.close(handle);
    if (!formats::isVocFile(std::span(header).first(got))) {
        choice.usageError =
            readError != 0 && got == 0
                ? messageText(Message::FileSystemError, {shownName(path), std::strerror(readError)})
                : messageText(Message::SignatureNotVoc, {shownName(path)});
        return choice;
    }
    // The whole header was needed for the check above; only its opening bytes are the signature.
    std::copy_n(header.begin(), choice.bytes.size(), choice.bytes.begin());
    return choice;
}

}  // namespace

SignatureChoice chooseSignature(storage::Storage& storage, const Options& options,
                                bool consultEnvironment, const char* environmentText) {
    if (options.signatureFrom) {
        return signatureOfFile(storage, *options.signatureFrom);
    }
    if (options.signature) {
        return {bytesOfText(*options.signature), {}};
    }
    // A variable set to an empty text counts as not set.
    if (consultEnvironment && environmentText != nullptr && *environmentText != '\0') {
        // Checked here, since bytesOfText does no checking of its own.
        if (!isSignatureText(environmentText)) {
            return {{}, messageText(Message::SignatureEnvironment, {environmentText})};
        }
        return {bytesOfText(environmentText), {}};
    }
    return {formats::kVocSignature, {}};
}

}  // namespace sonconv
