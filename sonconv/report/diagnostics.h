#pragma once
// The command's messages on standard error: "sonconv: " and the message, one line each.
// Warnings are left out under --quiet; errors never are. A message the stream does not take
// ends the talking: nothing more is written, and the run asks `failed()` to end with status 1.

#include <string>

#include "storage/storage.h"

namespace sonconv {

class Diagnostics {
  public:
    Diagnostics(storage::Storage& storage, bool quiet,
                storage::Stream stream = storage::Stream::Console)
        : storage_(storage), stream_(stream), quiet_(quiet) {}

    void error(const std::string& message) const;
    void warning(const std::string& message) const;
    /// A line that is written as it is (no "sonconv: " in front, no line feed added).
    void raw(const std::string& text) const;

    /// Whether a message could not be written; its error number in `failure()`.
    bool failed() const { return failure_ != 0; }
    int failure() const { return failure_; }
    /// Whether the messages go to a terminal.
    bool toTerminal() const { return storage_.isTerminal(stream_); }
    /// Called before each message, so that a progress bar on the same terminal can clear its
    /// line first.
    void setBeforeMessage(void (*hook)(void*), void* context) {
        hook_ = hook;
        hookContext_ = context;
    }

  private:
    void line(const std::string& message) const;

    storage::Storage& storage_;
    storage::Stream stream_;
    bool quiet_;
    mutable int failure_ = 0;
    void (*hook_)(void*) = nullptr;
    void* hookContext_ = nullptr;
};

}  // namespace sonconv
