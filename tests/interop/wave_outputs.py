#!/usr/bin/python3
"""Checks the WAVE codings sonconv writes beside 8-bit and 16-bit PCM against FFmpeg and sonblok.

From 16-bit WAVE files SoX makes (a tone and noise, mono and stereo), sonconv writes 24-bit and
32-bit PCM, 32-bit float, A-law and mu-law WAVE files. FFmpeg must read each one back to the
16-bit samples of the input (the wide codings hold them exactly); the samples FFmpeg reads from
the A-law and mu-law files must lie within one step of the coding of the input's (a 16th of the
value and 64 more: G.711 keeps 4 bits below the leading one). FFmpeg's own encoders round to
the nearest step where sonconv's cut the low bits, as G.711 does, so their bytes are not
compared. sonblok must take the A-law and mu-law files (exit status 0).

Usage: wave_outputs.py BIN-DIRECTORY
Without FFmpeg or SoX the run is skipped (exit status 77) with the reason on a line of its own;
with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import os
import sys
import tempfile

from peers import bin_directory, tool

CODINGS = {
    "pcm24": (["-b", "24"], None),
    "pcm32": (["-b", "32"], None),
    "float": (["-e", "floating-point"], None),
    "alaw": (["-e", "a-law"], "pcm_alaw"),
    "mulaw": (["-e", "mu-law"], "pcm_mulaw"),
}


def decoded(path, codec="pcm_s16le", form="s16le"):
    return tool(["ffmpeg", "-v", "error", "-i", path, "-f", form, "-c:a", codec, "-"])


def main():
    bin_dir = bin_directory(__doc__, "wave_outputs", ("ffmpeg", "sox"))
    failed = []
    cases = 0
    with tempfile.TemporaryDirectory() as work:
        for channels in (1, 2):
            for signal in (["sine", "200-5000"], ["whitenoise"]):
                source = os.path.join(work, "in%d%s.wav" % (channels, signal[0]))
                tool(["sox", "-n", "-r", "16000", "-c", str(channels), "-b", "16", source,
                      "synth", "0.4"] + signal + ["gain", "-1"])
                reference = decoded(source)
                for name, (options, codec) in CODINGS.items():
                    out = os.path.join(work, "%s-%s" % (name, os.path.basename(source)))
                    tool([os.path.join(bin_dir, "sonconv"), "-q", "-y", "-t", "wav"] + options +
                         [source, out])
                    cases += 1
                    ours = decoded(out)
                    if codec is None:
                        ok = ours == reference
                    else:
                        theirs = memoryview(reference).cast("h")
                        mine = memoryview(ours).cast("h")
                        ok = len(mine) == len(theirs) and all(
                            abs(a - b) <= abs(b) / 16 + 64 for a, b in zip(mine, theirs))
                        tool([os.path.join(bin_dir, "sonblok"), os.path.basename(out),
                              os.path.basename(out)[:-4] + ".VOC"], cwd=work)
                    if not ok:
                        failed.append(os.path.basename(out))
                        print("FAIL %s: FFmpeg reads other samples" % os.path.basename(out))
    print("wave_outputs: %d WAVE files of the wide and G.711 codings read back" % cases)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
