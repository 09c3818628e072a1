#include <signal.h>

#include <string>
#include <vector>

#include "sonconv/sonconv.h"

int main(int argc, char** argv) {
    // A file-size limit makes writes fail with EFBIG, reported like a full disk, rather than
    // end the process before the temporary file is removed.
    signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return sonconv::runSonconv(args);
}
