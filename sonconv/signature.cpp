#include "sonconv/signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/voc.h"
#include "sonconv/report/messages.h"

namespace sonconv {

namespace {

std::array<std::uint8_t, 20> bytesOfText(std::string_view text) {
    std::array<std::uint8_t, 20> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[19] = 0x1A;
    return bytes;
}

// The first 20 bytes of the VOC file at `path`.
SignatureChoice signatureOfFile(const std::string& path) {
    SignatureChoice choice;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        choice.usageError = messageText(Message::SystemError, {path, std::strerror(errno)});
        return choice;
    }
    std::array<std::uint8_t, formats::kVocHeaderSize> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const int readError = got < header.size() ? errno : 0;
    ::close(fd);
    if (!formats::isVocFile(std::span(header).first(got))) {
        choice.usageError =
            readError != 0 && got == 0
                ? messageText(Message::SystemError, {path, std::strerror(readError)})
                : messageText(Message::SignatureNotVoc, {path});
        return choice;
    }
    std::copy_n(header.begin(), choice.bytes.size(), choice.bytes.begin());
    return choice;
}

}  // namespace

SignatureChoice chooseSignature(const Options& options, bool consultEnvironment,
                                const char* environmentText) {
    if (options.signatureFrom) {
        return signatureOfFile(*options.signatureFrom);
    }
    if (options.signature) {
        return {bytesOfText(*options.signature), {}};
    }
    if (consultEnvironment && environmentText != nullptr && *environmentText != '\0') {
        if (!isSignatureText(environmentText)) {
            return {{}, messageText(Message::SignatureEnvironment, {environmentText})};
        }
        return {bytesOfText(environmentText), {}};
    }
    return {formats::kVocSignature, {}};
}

}  // namespace sonconv
