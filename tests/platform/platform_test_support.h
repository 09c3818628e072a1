#pragma once
// Small helpers of the platform tests: a platform on a sandbox's drives, and file contents as
// text.

#include <memory>
#include <string>

#include "tests/harness/harness.h"

namespace platform_test {

inline harness::Bytes bytesOf(const std::string& text) {
    return harness::Bytes(text.begin(), text.end());
}

inline std::string textOf(const harness::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

/// A platform on the sandbox's drives whose console and keys are the given descriptors
/// (standard error by default, so nothing reaches the test's own output).
inline std::unique_ptr<platform::PosixPlatform> makePlatform(
    const harness::Sandbox& sandbox, platform::PlatformConfig changes = {}) {
    platform::PlatformConfig config = sandbox.config();
    config.inputFd = changes.inputFd;
    config.outputFd = changes.outputFd == 1 ? 2 : changes.outputFd;
    config.consoleFd = changes.consoleFd;
    config.gather = changes.gather;
    config.largestFreeParagraphs = changes.largestFreeParagraphs;
    config.largestFileSize = changes.largestFileSize;
    config.faults = changes.faults;
    return std::make_unique<platform::PosixPlatform>(config);
}

/// The whole contents of the file open as `handle`, read from its current position.
inline std::string readAll(platform::Platform& host, platform::Handle handle) {
    std::string text;
    std::uint8_t buffer[4096];
    for (;;) {
        const long got = host.read(handle, buffer);
        if (got <= 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace platform_test
