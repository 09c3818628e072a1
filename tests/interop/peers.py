"""What every check against SoX and FFmpeg shares: running a tool, and skipping a run that
finds no peer to compare with.

A skip prints its reason on a line of its own and exits with status 77, which CTest counts as
skipped; with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure instead, so that a
machine meant to have the peers cannot pass without them.
"""

import os
import shutil
import subprocess
import sys

SKIPPED = 77


def skip(check, reason):
    print("SKIPPED: %s: %s" % (check, reason))
    if os.environ.get("SONCONV_REQUIRE_PEERS") == "1":
        print("%s: a skip is a failure here (SONCONV_REQUIRE_PEERS=1)" % check)
        sys.exit(1)
    sys.exit(SKIPPED)


def run(command, cwd=None, stdin=None):
    """Runs `command`, feeding it the bytes `stdin` when given; its exit status is the caller's."""
    return subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, check=False)


def tool(command, cwd=None):
    """Runs a tool and gives back its standard output; a failure is an error. The tool reads an
    empty standard input, so that FFmpeg never waits for keys."""
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False)
    if done.returncode != 0:
        raise RuntimeError(" ".join(command) + " failed: " + done.stderr.decode(errors="replace"))
    return done.stdout


def bin_directory(doc, check, programs):
    """The directory of the built programs, the one argument of the command line; a wrong
    command line prints `doc` and exits with status 2, a peer of `programs` missing skips."""
    if len(sys.argv) != 2:
        print(doc)
        sys.exit(2)
    for program in programs:
        if shutil.which(program) is None:
            skip(check, program + " not installed")
    return os.path.abspath(sys.argv[1])
