#!/usr/bin/python3
"""Checks that sonconv reads the whole of a VOC file of more than 16 MiB that SoX writes.

SoX puts a long sound in one block, whose 24-bit length field keeps only the low bits of its
length. For 8-bit mono, 16-bit mono (SoX's 16-bit lengths are 8 bytes short as well) and 16-bit
stereo past 32 MiB (the length wrapped twice), SoX makes a WAVE file and turns it into a VOC
file; sonconv must turn that VOC file back into exactly the WAVE file's samples, warn once
about the wrapped length, and --info --json must list the block with all its samples.

Usage: long_voc.py BIN-DIRECTORY
Without SoX the run is skipped (exit status 77) with the reason on a line of its own; with
SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import json
import os
import sys
import tempfile
import wave

from peers import bin_directory, run, tool

# Rate, bits, channels and seconds of each sound: each makes more than 16 MiB of samples.
CASES = [
    (22050, 8, 1, 800),
    (44100, 16, 1, 200),
    (44100, 16, 2, 200),
]


def frames_of(path):
    with wave.open(path, "rb") as reader:
        return reader.getparams()[:3], reader.readframes(reader.getnframes())


def check(sonconv, work, rate, bits, channels, seconds):
    """The faults of one case, as lines; none when sonconv reads the whole file."""
    name = "%d Hz %d-bit %d-channel" % (rate, bits, channels)
    source = os.path.join(work, "source.wav")
    voc = os.path.join(work, "long.voc")
    back = os.path.join(work, "back.wav")
    encoding = ["-e", "unsigned"] if bits == 8 else []
    tool(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", str(channels)] + encoding +
         [source, "synth", str(seconds), "sine", "440", "vol", "0.5"])
    tool(["sox", source, voc])
    faults = []
    expected_params, expected = frames_of(source)
    done = run([sonconv, "-y", voc, back])
    if done.returncode != 0:
        return ["%s: sonconv failed: %s" % (name, done.stderr.decode(errors="replace"))]
    params, got = frames_of(back)
    if params != expected_params or got != expected:
        faults.append("%s: %d of %d sample bytes read back (format %s, SoX's %s)%s" %
                      (name, len(got), len(expected), params, expected_params,
                       "" if len(got) != len(expected) else ", not the same"))
    warnings = done.stderr.decode(errors="replace").count("24-bit length")
    if warnings != 1:
        faults.append("%s: %d warnings about the wrapped length, not 1" % (name, warnings))
    info = run([sonconv, "--info", "--json", voc])
    document = json.loads(info.stdout.decode())
    sounds = [b for b in document.get("blocks", []) if "samples" in b]
    kinds = [w.get("kind") for w in document.get("warnings", [])]
    frames = len(expected) // (channels * bits // 8)
    if [b["samples"] for b in sounds] != [frames] or kinds != ["wrappedLength"]:
        faults.append("%s: --info lists %s and warnings %s, not one block of %d samples" %
                      (name, [b["samples"] for b in sounds], kinds, frames))
    print("%s: %d bytes of VOC, %d frames read back" % (name, os.path.getsize(voc),
                                                       len(got) // (channels * bits // 8)))
    return faults


def main():
    bin_dir = bin_directory(__doc__, "long_voc", ("sox",))
    sonconv = os.path.join(bin_dir, "sonconv")
    faults = []
    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            faults += check(sonconv, work, *case)
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
