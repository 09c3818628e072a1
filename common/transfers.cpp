/*
 * Repeats platform reads until a buffer is filled, and closes handles through a reference so the
 * caller's own copy is reset.
 */
#include "common/transfers.h"

#include <algorithm>

namespace common {

long readAll(platform::Platform& platform, storage::Handle handle, std::span<std::uint8_t> buffer,
             std::size_t requestSize) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t request = std::min(buffer.size() - done, requestSize);
        const long got = platform.read(handle, buffer.subspan(done, request));
        if (got < 0) {
            // Bytes from earlier requests stay in the buffer, but their count is not reported.
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

int closeHandle(platform::Platform& platform, storage::Handle& handle) {
    const int result = platform.close(handle);
    // Reset even when the close reports a failure.
    handle = storage::kNoHandle;
    return result;
}

}  // namespace common
