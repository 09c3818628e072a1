/*
 * Writes messages to one stream and keeps the first write failure, after which raw() writes
 * nothing more.
 */
#include "sonconv/report/diagnostics.h"

#include <cerrno>

namespace sonconv {

void Diagnostics::raw(const std::string& text) const {
    if (failed() || text.empty()) {
        return;  // a stream that refused a message gets nothing more
    }
    if (!storage_.writeStream(stream_, text)) {
        const int error = storage_.lastError();
        // An error number of 0 is stored as EIO, since failed() reads a failure_ of 0 as no
        // failure.
        failure_ = error != 0 ? error : EIO;
    }
}

void Diagnostics::line(const std::string& message) const {
    if (hook_ != nullptr) {
        hook_(hookContext_);
    }
    raw("sonconv: " + message + "\n");
}

void Diagnostics::error(const std::string& message) const {
    line(message);
}

void Diagnostics::warning(const std::string& message) const {
    if (!quiet_) {
        line(message);
    }
}

}  // namespace sonconv
