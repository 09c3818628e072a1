#include "sonconv/report/diagnostics.h"

#include <unistd.h>

#include <cerrno>

namespace sonconv {

void Diagnostics::raw(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nowhere left to say it
        }
        done += static_cast<std::size_t>(n);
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
