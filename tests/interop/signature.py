#!/usr/bin/python3
"""Checks that SoX and FFmpeg read the VOC files sonconv writes with another tool's signature.

SoX writes a VOC file; sonconv takes its signature with --signature-from (no other tool's text
is written down here) and converts WAVE files SoX made (8-bit and 16-bit, mono and stereo)
to VOC files in the new layout and, for 8-bit mono, in the old one. SoX must then read each of
them, giving as many samples as the WAVE file held, and ffprobe must find a VOC file in each
without being told the format. The same files with sonconv's own text are tried as well, and
what the peers make of them is printed for the record, not judged.

Usage: signature.py BIN-DIRECTORY
Without SoX or FFmpeg the run is skipped (exit status 77) with the reason on a line of its own;
with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import os
import sys
import tempfile

from peers import bin_directory, run, tool


def sox_samples(path):
    """The number of samples SoX reads from `path`, or None when it refuses the file."""
    done = run(["sox", path, "-t", "s16", "-"])
    return len(done.stdout) // 2 if done.returncode == 0 else None


def ffprobe_format(path):
    done = run(["ffprobe", "-v", "error", "-show_entries", "format=format_name",
                "-of", "csv=p=0", path])
    return done.stdout.decode().strip() if done.returncode == 0 else None


def main():
    bin_dir = bin_directory(__doc__, "signature", ("sox", "ffprobe"))
    sonconv = os.path.join(bin_dir, "sonconv")
    failed = []
    with tempfile.TemporaryDirectory() as work:
        reference = os.path.join(work, "reference.voc")
        tool(["sox", "-n", "-r", "8000", "-c", "1", "-b", "8", reference, "synth", "0.05",
              "sine", "440"])
        cases = 0
        for bits in (8, 16):
            for channels in (1, 2):
                source = os.path.join(work, "in%d-%d.wav" % (bits, channels))
                tool(["sox", "-n", "-r", "11025", "-c", str(channels), "-b", str(bits), source,
                      "synth", "0.3", "sine", "500"])
                expected = sox_samples(source)
                layouts = [[], ["--old"]] if bits == 8 and channels == 1 else [[]]
                for layout in layouts:
                    name = "out%d-%d%s" % (bits, channels, "-old" if layout else "")
                    theirs = os.path.join(work, name + ".voc")
                    own = os.path.join(work, name + "-own.voc")
                    tool([sonconv, "-q", "-y", "--signature-from", reference] + layout +
                         [source, theirs])
                    tool([sonconv, "-q", "-y"] + layout + [source, own])
                    cases += 1
                    got, found = sox_samples(theirs), ffprobe_format(theirs)
                    if got != expected or found != "voc":
                        failed.append(name)
                        print("FAIL %s: SoX read %s samples of %d, ffprobe found %s" %
                              (name, got, expected, found))
                    print("signature: %s with sonconv's own text: SoX %s, ffprobe %s" % (
                        name, "reads it" if sox_samples(own) is not None else "refuses it",
                        ffprobe_format(own) or "finds no format"))
    print("signature: %d VOC files with the signature of a file SoX wrote" % cases)
    if failed:
        print("signature: %d files not read" % len(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
