#include <fcntl.h>
#include <signal.h>

#include <iterator>
#include <string>
#include <vector>

#include "sonconv/sonconv.h"
#include "storage/storage_posix.h"

namespace {

/// The signals whose default action ends the process and that come from outside it: each one
/// deletes the unfinished temporary file before the program ends as it would have. SIGPIPE
/// among them still ends a run whose output is a closed pipe with status 141 and no message.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGXCPU};

/// Whether the descriptor is open.
bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

/// Gives each of the descriptors 0, 1 and 2 that is closed to /dev/null at once, so that no
/// file the run opens takes its number and receives what is meant for the stream; the stream
/// itself stays closed to the run (-1).
int takeClosed(int fd) {
    if (isOpen(fd)) {
        return fd;
    }
    const int taken = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    (void)taken;  // the lowest free number, which is `fd`
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes writes fail with EFBIG, reported like a full disk, rather than
    // end the process before the temporary file is removed.
    signal(SIGXFSZ, SIG_IGN);
    storage::PosixStorageConfig config;
    config.inputFd = takeClosed(0);
    config.outputFd = takeClosed(1);
    // Messages to a closed standard error are dropped as by /dev/null.
    takeClosed(2);
    config.consoleFd = 2;
    config.removingSignals.assign(std::begin(kEndingSignals), std::end(kEndingSignals));
    storage::PosixStorage storage(config);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return sonconv::runSonconv(args, storage);
}
