#!/usr/bin/python3
"""Checks sonconv's decoding of WAVE files in ADPCM codings against FFmpeg's, sample for sample.

SoX (`-e ima-adpcm`, `-e ms-adpcm`) and FFmpeg (`adpcm_ima_wav`, `adpcm_ms`, with blocks of
several sizes) write IMA and Microsoft ADPCM files, mono and stereo, of a tone and of noise;
FFmpeg writes no ADPCM of format tag 0x0200, so those files are made here of random bytes (every
byte string is valid ADPCM), mono and stereo, with odd lengths. sonconv converts each to 16-bit
PCM (`sonconv -q -y -t wav -b 16 FILE OUT.wav`), and its samples must be those that
`ffmpeg -i FILE -f s16le -` gives, every one of them and no more.

Usage: wave_adpcm.py BIN-DIRECTORY
Without FFmpeg or SoX the run is skipped (exit status 77) with the reason on a line of its own;
with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import os
import random
import struct
import sys
import tempfile
import wave

from peers import bin_directory, tool


def samples_of(raw):
    return memoryview(raw[: len(raw) // 2 * 2]).cast("h").tolist()


def ffmpeg_samples(path):
    return samples_of(tool(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le",
                            "-c:a", "pcm_s16le", "-"]))


def sonconv_samples(bin_dir, path, work):
    out = os.path.join(work, "sonconv-out.wav")
    tool([os.path.join(bin_dir, "sonconv"), "-q", "-y", "-t", "wav", "-b", "16", path, out])
    with wave.open(out, "rb") as w:
        raw = w.readframes(w.getnframes())
    os.remove(out)
    return samples_of(raw)


def adpcm4_wave(path, channels, data):
    """A WAVE file of format tag 0x0200 holding `data`."""
    rate = 11025
    fmt = struct.pack("<HHIIHHH", 0x0200, channels, rate, rate * channels // 2, channels, 4, 0)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def make_cases(work):
    """(name, path) of every file to compare."""
    cases = []
    for channels in (1, 2):
        for signal in ("tone", "noise"):
            source = os.path.join(work, "%s%d.wav" % (signal, channels))
            synth = ["sine", "300-3000"] if signal == "tone" else ["whitenoise"]
            tool(["sox", "-n", "-r", "22050", "-c", str(channels), "-b", "16", source,
                  "synth", "0.77"] + synth + ["gain", "-2"])
            for coding in ("ima-adpcm", "ms-adpcm"):
                name = "sox-%s-%s%d.wav" % (coding, signal, channels)
                tool(["sox", source, "-e", coding, os.path.join(work, name)])
                cases.append((name, os.path.join(work, name)))
            for codec in ("adpcm_ima_wav", "adpcm_ms"):
                for block in (None, 256, 4096):
                    name = "ffmpeg-%s-%s%d-%s.wav" % (codec, signal, channels, block or "default")
                    tool(["ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec] +
                         (["-block_size", str(block)] if block else []) +
                         [os.path.join(work, name)])
                    cases.append((name, os.path.join(work, name)))
    generator = random.Random(20)
    for channels in (1, 2):
        for length in (1, 999, 40000):
            name = "adpcm4-random%d-%d.wav" % (channels, length)
            adpcm4_wave(os.path.join(work, name), channels, generator.randbytes(length))
            cases.append((name, os.path.join(work, name)))
    return cases


def main():
    bin_dir = bin_directory(__doc__, "wave_adpcm", ("ffmpeg", "sox"))
    failed = []
    samples = 0
    with tempfile.TemporaryDirectory() as work:
        cases = make_cases(work)
        for name, path in cases:
            theirs = ffmpeg_samples(path)
            ours = sonconv_samples(bin_dir, path, work)
            samples += len(theirs)
            if ours != theirs or not theirs:
                failed.append(name)
                where = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), None)
                print("FAIL %s: ours %d samples, FFmpeg's %d, first difference at %s" %
                      (name, len(ours), len(theirs), where))
    print("wave_adpcm: %d files, %d samples compared with FFmpeg's" % (len(cases), samples))
    if failed:
        print("wave_adpcm: %d files differ" % len(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
