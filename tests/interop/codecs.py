#!/usr/bin/python3
"""Checks sonconv's decoders against FFmpeg's, sample for sample, on VOC files of every coding.

vocenc writes VOC files of the codings sonconv decodes as FFmpeg does: 8-bit and 16-bit PCM,
A-law, mu-law and the 4-bit ADPCM of codec 0x0200, mono and stereo, in NewSoundData blocks and
(8-bit PCM) in SoundData blocks, an Extended block before each for stereo; from a tone, from
noise and from random coded bytes (every byte string is valid ADPCM); in one block and in
several, the later ones also as SoundContinue blocks, so that the decoders' state is carried
from block to block.

The 8-bit ADPCMs of pack methods and codecs 1, 2 and 3 are not compared: FFmpeg decodes them by
a rule of its own, worked out by trial, that is not the rule of the sound hardware these files
were made for (it passes the reference byte through but starts its predictor at the zero line,
and its changes and steps differ), and sonconv decodes them as the hardware plays them. Files
encoded for the hardware come out of FFmpeg as noise. Those codings are checked against a model
of the hardware's rule in tests/codecs and tests/sonconv instead.

FFmpeg and SoX write VOC files too (FFmpeg: 8-bit and 16-bit PCM, A-law, mu-law; SoX: 8-bit
and 16-bit PCM).

vocdecode decodes each file with sonconv's codecs alone, and sonconv (when it is built)
converts it to a WAVE file (`sonconv -q -y FILE OUT.wav`: 8 bits for 8-bit PCM, 16 bits for the
rest). Both must give the samples that `ffmpeg -f voc -i FILE -f s16le -` gives: FFmpeg's 16-bit
samples are (v - 128) x 256 of an 8-bit PCM sample v. Every file here has one coding, rate and channel count
throughout: FFmpeg takes those from the first block. FFmpeg plays a loop once and passes over a
Silence block, where sonconv follows the VOC format's rules; so for files with loops and
silences (every coding, mono and stereo) the samples sonconv must give are formed from FFmpeg's
decoding of files without them: a body played 3 times is FFmpeg's decoding of the body written
out 3 times, the decoder's state running on (an endless loop, and --loops=once, play it once);
a Silence block of n periods at rate r is round(n x 22050 / r) frames of zeros between the
samples FFmpeg gives for the blocks around it (--silence=skip: none). SoX's 16-bit files give each block a length 8 less than its bytes; FFmpeg
believes the length and leaves out the last 8 bytes of the block, sonconv reads them, so only
the samples FFmpeg has are compared with FFmpeg's; all of them are compared with the WAVE
file SoX was given, as are those of FFmpeg's 16-bit files.

Usage: codecs.py BIN-DIRECTORY
Without FFmpeg the run is skipped (exit status 77) with the reason on a line of its own; with
SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import collections
import os
import shutil
import subprocess
import sys
import tempfile
import wave

from peers import bin_directory, tool


# name: (codec or pack method, bytes of one decoded sample, 16-bit scale of an 8-bit sample)
CODINGS = {
    "pcm8": (0, 1, 256),
    "pcm16": (4, 2, None),
    "alaw": (6, 2, None),
    "mulaw": (7, 2, None),
    "adpcm4": (0x0200, 2, None),
}
OLD_LAYOUT = {"pcm8"}


def ffmpeg_samples(path):
    raw = tool(["ffmpeg", "-v", "error", "-f", "voc", "-i", path,
                "-f", "s16le", "-c:a", "pcm_s16le", "-"])
    return memoryview(raw[: len(raw) // 2 * 2]).cast("h").tolist()


def vocdecode_samples(bin_dir, path, width, scale):
    raw = tool([os.path.join(bin_dir, "vocdecode"), path])
    if width == 1:
        return [(v - 128) * scale for v in raw]
    return memoryview(raw[: len(raw) // 2 * 2]).cast("h").tolist()


def sonconv_samples(bin_dir, path, width, scale, work, options=()):
    """The samples of the WAVE file sonconv makes of the VOC file, as vocdecode gives them."""
    out = os.path.join(work, "sonconv-out.wav")
    done = subprocess.run([os.path.join(bin_dir, "sonconv"), "-q", "-y"] + list(options) +
                          [path, out],
                          capture_output=True, check=False)
    if done.returncode != 0:
        raise RuntimeError("sonconv %s: status %d: %s" % (
            os.path.basename(path), done.returncode, done.stderr.decode(errors="replace")))
    with wave.open(out, "rb") as w:
        got_width = w.getsampwidth()
        raw = w.readframes(w.getnframes())
    os.remove(out)
    if got_width != width:
        raise RuntimeError("sonconv %s: %d-bit output, %d-bit expected" % (
            os.path.basename(path), 8 * got_width, 8 * width))
    if width == 1:
        return [(v - 128) * scale for v in raw]
    return memoryview(raw[: len(raw) // 2 * 2]).cast("h").tolist()


def first_difference(ours, theirs):
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return "sample %d: ours %d, FFmpeg's %d" % (i, a, b)
    return "ours %d samples, FFmpeg's %d" % (len(ours), len(theirs))


class Tally:
    def __init__(self):
        self.files = collections.Counter()
        self.samples = collections.Counter()
        self.failed = []

    def compare(self, coding, name, ours, theirs, prefix_only=False):
        if prefix_only:
            ours = ours[: len(theirs)]
        self.files[coding] += 1
        self.samples[coding] += len(theirs)
        if ours == theirs and theirs:
            return
        detail = "no samples" if not theirs else first_difference(ours, theirs)
        self.failed.append(name)
        print("FAIL %s (%s): %s" % (name, coding, detail))


def vocenc_cases():
    """(coding, file name, vocenc arguments) for every combination worth telling apart."""
    for coding in CODINGS:
        for channels in (1, 2):
            layouts = ["new", "old"] if coding in OLD_LAYOUT else ["new"]
            for layout in layouts:
                for source in ("tone", "noise", "random"):
                    for blocks, cont in ((1, False), (4, False), (3, True)):
                        name = "%s-%dch-%s-%s-%db%s.voc" % (coding, channels, layout, source,
                                                             blocks, "c" if cont else "")
                        args = [coding, "--channels", str(channels), "--signal", source,
                                "--frames", "9001", "--blocks", str(blocks),
                                "--seed", str(blocks + channels)]
                        if layout == "old":
                            args.append("--old")
                        if cont:
                            args.append("--continue")
                        yield coding, name, args


def peer_files(work):
    """(coding, path, prefix_only, source) of VOC files that FFmpeg and SoX write; source is the
    WAVE file whose 16-bit samples the file holds unchanged (16-bit PCM), else None."""
    tone = os.path.join(work, "peer-tone.wav")
    tool(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=22050:duration=1", "-af", "volume=0.8",
          "-c:a", "pcm_s16le", tone])
    stereo = os.path.join(work, "peer-stereo.wav")
    tool(["ffmpeg", "-v", "error", "-y", "-i", tone, "-ac", "2", stereo])
    for source, channels in ((tone, 1), (stereo, 2)):
        for coding, codec in (("pcm8", "pcm_u8"), ("pcm16", "pcm_s16le"),
                              ("alaw", "pcm_alaw"), ("mulaw", "pcm_mulaw")):
            path = os.path.join(work, "ffmpeg-%s-%dch.voc" % (coding, channels))
            tool(["ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec, "-f", "voc", path])
            yield coding, path, False, source if coding == "pcm16" else None
        if shutil.which("sox"):
            for coding, bits in (("pcm8", "8"), ("pcm16", "16")):
                path = os.path.join(work, "sox-%s-%dch.voc" % (coding, channels))
                tool(["sox", "-V1", "-D", source, "-b", bits, path])
                yield coding, path, coding == "pcm16", source if coding == "pcm16" else None


def wave_samples(path):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
    return memoryview(raw[: len(raw) // 2 * 2]).cast("h").tolist()


# ---------------------------------------------------------------------------------------------
# Loops and silences: FFmpeg plays a loop body once and passes over a Silence block, so what
# sonconv must give is formed from FFmpeg's decoding of files without them.


def voc_block(kind, body):
    return bytes([kind]) + len(body).to_bytes(3, "little") + body


def sound_units(data):
    """The file's header and its sound blocks, each with the blocks before it that describe it
    (an Extended block): the units that loops and silences are put between."""
    head_size = int.from_bytes(data[20:22], "little")
    units, pending, at = [], b"", head_size
    while at + 4 <= len(data) and data[at] != 0:
        length = int.from_bytes(data[at + 1:at + 4], "little")
        pending += data[at:at + 4 + length]
        if data[at] in (1, 2, 9):
            units.append(pending)
            pending = b""
        at += 4 + length
    return data[:head_size], units


def rule_cases(head, units):
    """(name, sonconv options, VOC file, the blocks FFmpeg must decode for the expected samples,
    silence: (frames after the first unit, tc) or None)."""
    a, b, c = units
    start = voc_block(6, (2).to_bytes(2, "little"))
    endless = voc_block(6, (0xFFFF).to_bytes(2, "little"))
    end = voc_block(7, b"")
    looped = head + a + start + b + end + c + b"\0"
    yield "loop x3", [], looped, [a, b, b, b, c], None
    yield "loop once", ["--loops=once"], looped, [a, b, c], None
    yield "endless loop", [], head + a + endless + b + end + c + b"\0", [a, b, c], None
    for length, tc, frames in ((100, 211, 100), (100, 166, 200), (57, 131, 157)):
        silent = head + a + voc_block(3, length.to_bytes(2, "little") + bytes([tc])) + b + c + b"\0"
        yield "silence %d at tc %d" % (length, tc), [], silent, [a, b, c], frames
        if tc == 211:
            yield "silence skipped", ["--silence=skip"], silent, [a, b, c], None


def rule_checks(bin_dir, work, tally):
    """Every coding, mono and stereo, three blocks of random codes with a loop or a silence
    between them: the loop body decoded again with the state running on, as often as played."""
    for coding, (_, width, scale) in CODINGS.items():
        for channels in (1, 2):
            source = os.path.join(work, "rules-%s-%d.voc" % (coding, channels))
            tool([os.path.join(bin_dir, "vocenc"), source, coding, "--channels", str(channels),
                  "--signal", "random", "--frames", "3001", "--blocks", "3"])
            with open(source, "rb") as f:
                head, units = sound_units(f.read())
            path = os.path.join(work, "rules.voc")
            plain = os.path.join(work, "rules-ffmpeg.voc")
            for name, options, data, blocks, silence in rule_cases(head, units):
                with open(path, "wb") as f:
                    f.write(data)
                with open(plain, "wb") as f:
                    f.write(head + b"".join(blocks) + b"\0")
                expected = ffmpeg_samples(plain)
                if silence is not None:
                    with open(plain, "wb") as f:
                        f.write(head + blocks[0] + b"\0")
                    split = len(ffmpeg_samples(plain))
                    expected = expected[:split] + [0] * (silence * channels) + expected[split:]
                label = "sonconv: %s %dch %s" % (coding, channels, name)
                try:
                    ours = sonconv_samples(bin_dir, path, width, scale, work, options)
                except RuntimeError as error:
                    tally.failed.append(label)
                    print("FAIL %s: %s" % (label, error))
                    continue
                tally.compare(coding, label, ours, expected)


def main():
    bin_dir = bin_directory(__doc__, "codecs", ("ffmpeg",))
    for program in ("vocenc", "vocdecode"):
        if not os.path.exists(os.path.join(bin_dir, program)):
            print("codecs: %s not built in %s" % (program, bin_dir))
            return 1
    decoders = [("vocdecode", lambda path, width, scale, work:
                  vocdecode_samples(bin_dir, path, width, scale))]
    if os.path.exists(os.path.join(bin_dir, "sonconv")):
        decoders.append(("sonconv", lambda path, width, scale, work:
                         sonconv_samples(bin_dir, path, width, scale, work)))
    tally = Tally()
    with tempfile.TemporaryDirectory(prefix="codecs-") as work:
        files = []
        for coding, name, args in vocenc_cases():
            path = os.path.join(work, name)
            tool([os.path.join(bin_dir, "vocenc"), path] + args)
            files.append((coding, path, False, None))
        files.extend(peer_files(work))
        for coding, path, prefix_only, source in files:
            _, width, scale = CODINGS[coding]
            theirs = ffmpeg_samples(path)
            for decoder, decode in decoders:
                name = "%s: %s" % (decoder, os.path.basename(path))
                try:
                    ours = decode(path, width, scale, work)
                except RuntimeError as error:
                    tally.failed.append(name)
                    print("FAIL %s: %s" % (name, error))
                    continue
                tally.compare(coding, name, ours, theirs, prefix_only)
                if source is not None and decoder == "sonconv":
                    # All of the samples, those FFmpeg leaves out of SoX's blocks included.
                    tally.compare(coding, name + " (all samples)", ours, wave_samples(source))
        if len(decoders) > 1:
            rule_checks(bin_dir, work, tally)
    for coding in CODINGS:
        print("%-11s %3d decodings, %8d samples compared" %
              (coding, tally.files[coding], tally.samples[coding]))
    print("codecs: %d files, %d decodings (%s), %d failed" % (
        len(files), sum(tally.files.values()), ", ".join(d for d, _ in decoders),
        len(tally.failed)))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
