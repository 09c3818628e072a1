// The signal handling of a run on POSIX. One handler serves the signals that end the program
// (SIGINT, SIGTERM, SIGHUP, and SIGQUIT for the terminal alone) and SIGTSTP, which stops it.
// It is installed for a signal only where the signal was not ignored, so a program started with
// `nohup` or in the background keeps that handling, and it raises the signal again with the
// handling it had before, so the program ends (or stops) as it would have.

#include "storage/interrupts_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace storage {

namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t kSignalCount = std::size(kHandledSignals);
// Room for any name one directory entry can have.
constexpr std::size_t kNameBytes = 256;

// A target being written. `active` is set last when a slot is filled and cleared first when it
// is given up, so the handler never reads a half-written slot.
struct TargetSlot {
    volatile std::sig_atomic_t active = 0;
    int directoryFd = -1;
    char name[kNameBytes] = {};
    dev_t device = 0;
    ino_t inode = 0;
};

// Process-wide because the handler has to reach them.
struct InterruptRecord {
    volatile std::sig_atomic_t terminalChanged = 0;
    int terminalFd = -1;
    termios saved{};
    termios keyMode{};
    TargetSlot targets[kUnfinishedTargetSlots];
    bool installed[kSignalCount] = {};
    struct sigaction previous[kSignalCount] {};
};

InterruptRecord record;

std::size_t indexOf(int signal) {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kHandledSignals[i] == signal) {
            return i;
        }
    }
    return 0;
}

void putBackTerminal() {
    if (record.terminalChanged != 0) {
        tcsetattr(record.terminalFd, TCSANOW, &record.saved);
        record.terminalChanged = 0;
    }
}

// Deletes every unfinished target that is still the file this run made: a name that now
// belongs to another file, or to a link or directory, is left alone.
void removeUnfinishedTargets() {
    for (TargetSlot& slot : record.targets) {
        if (slot.active == 0) {
            continue;
        }
        slot.active = 0;
        struct stat now {};
        if (fstatat(slot.directoryFd, slot.name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(now.st_mode) && now.st_dev == slot.device && now.st_ino == slot.inode) {
            unlinkat(slot.directoryFd, slot.name, 0);
        }
    }
}

void raiseWithPreviousHandling(int signal) {
    const std::size_t i = indexOf(signal);
    sigaction(signal, &record.previous[i], nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

void onSignal(int signal);

void install(int signal) {
    const std::size_t i = indexOf(signal);
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    for (const int other : kHandledSignals) {
        sigaddset(&handler.sa_mask, other);
    }
    sigaction(signal, &handler, nullptr);
    record.installed[i] = true;
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGTSTP) {
        // Stopped with the terminal as the user had it; on going on, the key read that was
        // waiting gets its mode back.
        const bool wasChanged = record.terminalChanged != 0;
        putBackTerminal();
        raiseWithPreviousHandling(signal);
        install(signal);
        if (wasChanged) {
            tcsetattr(record.terminalFd, TCSANOW, &record.keyMode);
            record.terminalChanged = 1;
        }
        errno = savedErrno;
        return;
    }
    putBackTerminal();
    if (signal != SIGQUIT) {
        removeUnfinishedTargets();
    }
    raiseWithPreviousHandling(signal);
    // A previous handler that returned lets the program go on: the handling stays ours.
    install(signal);
    errno = savedErrno;
}

// Installs the handler for every signal that is not ignored, once per process.
void installHandlers() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kHandledSignals[i], nullptr, &record.previous[i]);
        if (record.previous[i].sa_handler != SIG_IGN) {
            install(kHandledSignals[i]);
        }
    }
}

}  // namespace

bool enterKeyMode(int fd) {
    if (isatty(fd) != 1 || tcgetattr(fd, &record.saved) != 0) {
        return false;
    }
    installHandlers();
    record.terminalFd = fd;
    record.keyMode = record.saved;
    record.keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    record.keyMode.c_cc[VMIN] = 1;
    record.keyMode.c_cc[VTIME] = 0;
    record.terminalChanged = 1;
    if (tcsetattr(fd, TCSANOW, &record.keyMode) != 0) {
        record.terminalChanged = 0;
        return false;
    }
    return true;
}

void restoreTerminal() {
    putBackTerminal();
}

int beginTarget(int directoryFd, const char* name, dev_t device, ino_t inode) {
    if (std::strlen(name) >= kNameBytes) {
        return -1;
    }
    installHandlers();
    for (int i = 0; i < kUnfinishedTargetSlots; ++i) {
        TargetSlot& slot = record.targets[i];
        if (slot.active != 0 || slot.directoryFd >= 0) {
            continue;
        }
        slot.directoryFd = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
        if (slot.directoryFd < 0) {
            return -1;
        }
        std::strcpy(slot.name, name);
        slot.device = device;
        slot.inode = inode;
        slot.active = 1;
        return i;
    }
    return -1;
}

void finishTarget(int slot) {
    if (slot < 0 || slot >= kUnfinishedTargetSlots) {
        return;
    }
    TargetSlot& target = record.targets[slot];
    target.active = 0;
    if (target.directoryFd >= 0) {
        ::close(target.directoryFd);
        target.directoryFd = -1;
    }
}

}  // namespace storage
