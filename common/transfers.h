#pragma once
// Moving a run of bytes between memory and a file in requests of a bounded size, and closing
// handles so that no closed one is used again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/platform.h"

namespace common {

/// No bound on a request: the whole rest of the run in one.
inline constexpr std::size_t kWholeRequest = std::numeric_limits<std::size_t>::max();

/// Reads until `buffer` is full or the file ends, in requests of at most `requestSize` bytes:
/// the number of bytes read, or -1 when a read failed. A read that delivers fewer bytes than
/// asked is followed by another, so only the end of the file makes the count short. An empty
/// buffer makes no request.
long readAll(platform::Platform& platform, storage::Handle handle, std::span<std::uint8_t> buffer,
             std::size_t requestSize = kWholeRequest);

enum class WriteResult {
    Written,  // every byte stored
    Failed,   // a request failed
    Short,    // a request stored fewer bytes than asked: the disk is full
};

/// Writes `bytes` in requests of at most `requestSize` bytes, stopping at the first failed or
/// short one. Empty `bytes` make no request. Defined here, so that the callers that write
/// one byte at a time (silence) pay nothing for the loop.
inline WriteResult writeAll(platform::Platform& platform, storage::Handle handle,
                            std::span<const std::uint8_t> bytes,
                            std::size_t requestSize = kWholeRequest) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t request = std::min(bytes.size() - done, requestSize);
        const long written = platform.write(handle, bytes.subspan(done, request));
        if (written < 0) {
            return WriteResult::Failed;
        }
        if (static_cast<std::size_t>(written) < request) {
            return WriteResult::Short;
        }
        done += request;
    }
    return WriteResult::Written;
}

/// Closes `handle` and sets it to `kNoHandle`, so that it is never closed or used again: the
/// result of the close.
int closeHandle(platform::Platform& platform, storage::Handle& handle);

}  // namespace common
