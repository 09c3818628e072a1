#pragma once
// A file of the platform that closes itself.

#include "platform/platform.h"

namespace common {

/// An open handle of `platform` owned by one record. It closes itself when its owner goes out
/// of scope, also while the program ends (`exitProgram` unwinds the stack), the result of
/// that close not looked at, as at any other end of the program. Where the result matters the
/// owner calls `close` itself.
class OpenFile {
  public:
    explicit OpenFile(platform::Platform& platform) : platform_(&platform) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (handle_ != storage::kNoHandle) {
            platform_->close(handle_);
        }
    }

    /// Takes `handle` (`kNoHandle` for none); the caller closed any handle held before.
    void take(storage::Handle handle) { handle_ = handle; }
    storage::Handle handle() const { return handle_; }
    bool isOpen() const { return handle_ != storage::kNoHandle; }

    /// Closes the handle and holds none after: the platform's result of the close. Closing
    /// again asks the platform to close no handle, as a second close of a handle would.
    int close() {
        const int result = platform_->close(handle_);
        handle_ = storage::kNoHandle;
        return result;
    }

  private:
    platform::Platform* platform_;
    storage::Handle handle_ = storage::kNoHandle;
};

}  // namespace common
