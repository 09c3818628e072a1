// The console on POSIX: messages to standard output, progress lines to standard error, single
// keys from standard input. Standard output and console text are gathered, but never both at
// once: each is written out before the other takes text, before a key is read and at the end,
// so the order in which the program wrote them is the order in which they arrive.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix_state.h"

namespace platform {

namespace {

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t moved = ::write(fd, text.data() + done, text.size() - done);
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else {
            // Nowhere left to report a console that cannot be written to: the text is dropped.
            break;
        }
    }
}

void flushOut(PosixState& state) {
    if (!state.outGathered.empty()) {
        writeAll(state.config.outputFd, state.outGathered);
        state.outGathered.clear();
    }
}

void flushConsole(PosixState& state) {
    if (!state.consoleGathered.empty()) {
        writeAll(state.config.consoleFd, state.consoleGathered);
        state.consoleGathered.clear();
    }
}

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

/// Puts the terminal in non-canonical mode without echo: true when it was changed.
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

}  // namespace

void flushText(PosixState& state) {
    flushConsole(state);
    flushOut(state);
}

void restoreTerminal() {
    if (terminal.changed != 0) {
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
        terminal.changed = 0;
        putBackHandlers();
    }
}

void PosixPlatform::writeOut(std::string_view text) {
    flushConsole(*state_);
    state_->outGathered += text;
    if (state_->outGathered.size() >= kTextGatherBytes) {
        flushOut(*state_);
    }
}

void PosixPlatform::writeConsole(std::string_view text) {
    flushOut(*state_);
    state_->consoleGathered += text;
    if (state_->consoleIsTerminal || state_->consoleGathered.size() >= kTextGatherBytes) {
        flushConsole(*state_);
    }
}

int PosixPlatform::readKey() {
    flushAllFiles(*state_);
    flushText(*state_);
    const int fd = state_->config.inputFd;
    const bool changed = enterKeyMode(fd);
    int key = 'N';
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            key = byte;
        } else if (got < 0 && errno == EINTR) {
            continue;
        }
        // The end of input, or an error on it, is the key 'N': a run without input never
        // waits for a key that cannot come.
        break;
    }
    if (changed) {
        restoreTerminal();
    }
    return key;
}

}  // namespace platform
