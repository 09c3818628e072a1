#pragma once
// The command's messages on standard error: "sonconv: " and the message, one line each.
// Warnings are left out under --quiet; errors never are.

#include <string>

namespace sonconv {

class Diagnostics {
  public:
    Diagnostics(int fd, bool quiet) : fd_(fd), quiet_(quiet) {}

    void error(const std::string& message) const;
    void warning(const std::string& message) const;
    /// A line that is written as it is (no "sonconv: " in front, no line feed added).
    void raw(const std::string& text) const;

    bool quiet() const { return quiet_; }
    int fd() const { return fd_; }
    void setQuiet(bool quiet) { quiet_ = quiet; }
    /// Called before each message, so that a progress bar on the same terminal can clear its
    /// line first.
    void setBeforeMessage(void (*hook)(void*), void* context) {
        hook_ = hook;
        hookContext_ = context;
    }

  private:
    void line(const std::string& message) const;

    int fd_;
    bool quiet_;
    void (*hook_)(void*) = nullptr;
    void* hookContext_ = nullptr;
};

}  // namespace sonconv
