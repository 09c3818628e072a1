#pragma once
// The terminal mode of a key read on POSIX. Internal to the platform library.

namespace platform {

/// Puts the terminal on `fd` in non-canonical mode without echo, and has SIGINT, SIGTERM and
/// SIGHUP put it back before they take effect: true when it was changed.
bool enterKeyMode(int fd);
/// Puts the terminal back as it was if a key read left it changed.
void restoreTerminal();

}  // namespace platform
