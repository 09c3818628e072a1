// The signal handling of a run on POSIX. One handler serves the signals that end the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT for the terminal alone unless a program adds it, and the
// signals a program adds to those that delete its unfinished targets) and SIGTSTP, which stops
// it.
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

constexpr int kBaseSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int kBaseRemoving[] = {SIGINT, SIGTERM, SIGHUP};
// Signal numbers run from 1 to below this.
constexpr int kSignalLimit = 65;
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
    bool handled[kSignalLimit] = {};   // served by the handler once it is installed
    bool removing[kSignalLimit] = {};  // deletes the unfinished targets first
    bool installed[kSignalLimit] = {};
    bool started = false;  // the handlers were installed
    struct sigaction previous[kSignalLimit] {};
};

InterruptRecord makeRecord() {
    InterruptRecord made;
    for (const int signal : kBaseSignals) {
        made.handled[signal] = true;
    }
    for (const int signal : kBaseRemoving) {
        made.removing[signal] = true;
    }
    return made;
}

InterruptRecord record = makeRecord();

bool isValid(int signal) {
    return signal > 0 && signal < kSignalLimit;
}

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < kSignalLimit; ++signal) {
        if (record.handled[signal]) {
            sigaddset(&set, signal);
        }
    }
    return set;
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
    sigaction(signal, &record.previous[signal], nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

void onSignal(int signal);

void install(int signal) {
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    handler.sa_mask = handledSet();
    sigaction(signal, &handler, nullptr);
    record.installed[signal] = true;
}

// Installs the handler for `signal` unless it was ignored when first seen.
void installFirst(int signal) {
    sigaction(signal, nullptr, &record.previous[signal]);
    if (record.previous[signal].sa_handler != SIG_IGN) {
        install(signal);
    }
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
    if (record.removing[signal]) {
        removeUnfinishedTargets();
    }
    raiseWithPreviousHandling(signal);
    // A previous handler that returned lets the program go on: the handling stays ours.
    install(signal);
    errno = savedErrno;
}

// Installs the handler for every signal that is not ignored, once per process.
void installHandlers() {
    if (record.started) {
        return;
    }
    record.started = true;
    for (int signal = 1; signal < kSignalLimit; ++signal) {
        if (record.handled[signal]) {
            installFirst(signal);
        }
    }
}

}  // namespace

void addRemovingSignals(std::span<const int> signals) {
    for (const int signal : signals) {
        if (!isValid(signal) || signal == SIGTSTP) {
            continue;
        }
        record.removing[signal] = true;
        if (!record.handled[signal]) {
            record.handled[signal] = true;
            if (record.started) {
                installFirst(signal);
            }
        }
    }
    installHandlers();
}

namespace {
sigset_t maskBeforeBlock;
}  // namespace

void blockHandledSignals() {
    installHandlers();
    const sigset_t set = handledSet();
    sigprocmask(SIG_BLOCK, &set, &maskBeforeBlock);
}

void unblockHandledSignals() {
    sigprocmask(SIG_SETMASK, &maskBeforeBlock, nullptr);
}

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
