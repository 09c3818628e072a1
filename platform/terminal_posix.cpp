// The terminal mode of a key read: non-canonical and without echo while the key is awaited,
// put back afterwards and by the signals that end the program meanwhile.

#include "platform/terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace platform {

namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kRestoringSignals / sizeof kRestoringSignals[0];

// The terminal settings as a key read found them. Process-wide because a signal handler has to
// reach them; set only while a key read has the terminal changed.
struct TerminalRecord {
    volatile std::sig_atomic_t changed = 0;
    int fd = -1;
    termios saved{};
    struct sigaction previous[kSignalCount] {};
};

TerminalRecord terminal;

void putBackHandlers() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kRestoringSignals[i], &terminal.previous[i], nullptr);
    }
}

// SIGINT, SIGTERM or SIGHUP while a key is awaited: the terminal is put back and the signal
// raised again with the handling it had before, so the program ends (or not) as it would have.
void restoreAndRaise(int signal) {
    if (terminal.changed != 0) {
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
        terminal.changed = 0;
    }
    putBackHandlers();
    raise(signal);
}

}  // namespace

bool enterKeyMode(int fd) {
    if (isatty(fd) != 1 || tcgetattr(fd, &terminal.saved) != 0) {
        return false;
    }
    terminal.fd = fd;
    struct sigaction handler {};
    handler.sa_handler = restoreAndRaise;
    sigemptyset(&handler.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kRestoringSignals[i], &handler, &terminal.previous[i]);
    }
    termios keyMode = terminal.saved;
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    terminal.changed = 1;
    if (tcsetattr(fd, TCSANOW, &keyMode) != 0) {
        terminal.changed = 0;
        putBackHandlers();
        return false;
    }
    return true;
}

void restoreTerminal() {
    if (terminal.changed != 0) {
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
        terminal.changed = 0;
        putBackHandlers();
    }
}

}  // namespace platform
