#!/usr/bin/python3
"""Checks that the WAVE files sonconv writes with the structure of a VOC file in them (cue
points with labels, an INFO comment, a sampler loop, all after the data) are still read as
plain sound by SoX, FFmpeg and Python's wave module: the same channels, rate, width and samples
as the data chunk holds, not one byte more. FFmpeg must also find the comment. The other way,
a comment that FFmpeg writes (LIST/INFO before the data) must come out of sonconv as a VOC
Text block, and sonconv --info must list the chunks.

Usage: metadata_peers.py BIN-DIRECTORY
Without SoX or FFmpeg the run is skipped (exit status 77) with the reason on a line of its
own; with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import json
import math
import os
import struct
import sys
import tempfile
import wave

from peers import bin_directory, run, tool


# ---------------------------------------------------------------------------------------------
# VOC files with markers, text and loops


def voc_header():
    version = 0x0114
    return b"Quavrine Voice File\x1a" + struct.pack("<HHH", 26, version, (~version + 0x1234) & 0xFFFF)


def block(kind, body):
    return bytes([kind]) + len(body).to_bytes(3, "little") + body


def sound(rate, bits, channels, samples):
    codec = 4 if bits == 16 else 0
    return block(9, struct.pack("<IBBH4x", rate, bits, channels, codec) + samples)


def marker(value):
    return block(4, struct.pack("<H", value))


def text(data):
    return block(5, data)


def repeat_start(count):
    return block(6, struct.pack("<H", count))


def repeat_end():
    return block(7, b"")


def tone(frames, bits, channels, phase=0):
    """A 440 Hz tone at 11025 Hz (any rate serves: only the bytes are compared)."""
    out = bytearray()
    for i in range(frames):
        value = math.sin(2 * math.pi * 440 * (i + phase) / 11025)
        for c in range(channels):
            v = value * (0.5 if c else 0.8)
            if bits == 8:
                out.append(128 + int(round(v * 127)))
            else:
                out += struct.pack("<h", int(round(v * 32767)))
    return bytes(out)


class Fixture:
    """A VOC file and what its WAVE form must hold: the frames of each marker and its number,
    the comment, and the loops (first frame, last frame)."""

    def __init__(self, name, rate, bits, channels, pieces):
        self.name, self.rate, self.bits, self.channels = name, rate, bits, channels
        self.voc = bytearray(voc_header())
        self.markers, self.texts, self.loops = [], [], []
        self.samples = bytearray()
        frame, loop_start = 0, None
        for piece in pieces:
            kind = piece[0]
            if kind == "sound":
                data = tone(piece[1], bits, channels, frame)
                self.voc += sound(rate, bits, channels, data)
                self.samples += data
                frame += piece[1]
            elif kind == "marker":
                self.voc += marker(piece[1])
                self.markers.append((frame, piece[1]))
            elif kind == "text":
                self.voc += text(piece[1])
                self.texts.append(piece[1])
            elif kind == "endless":
                self.voc += repeat_start(0xFFFF)
                loop_start = frame
            elif kind == "end":
                self.voc += repeat_end()
                self.loops.append((loop_start, frame - 1))
        self.voc += b"\x00"

    def comment(self):
        return b"\n".join(self.texts) if self.texts else None


FIXTURES = [
    Fixture("markers8", 11025, 8, 1,
            [("marker", 1), ("sound", 3001), ("marker", 65535), ("sound", 2000), ("marker", 7)]),
    Fixture("text16", 22050, 16, 2,
            [("text", b"first line"), ("sound", 1500), ("text", b"second"), ("sound", 999)]),
    Fixture("loop8stereo", 8000, 8, 2,
            [("sound", 500), ("endless",), ("marker", 3), ("sound", 701), ("end",),
             ("sound", 300)]),
    Fixture("everything16", 44100, 16, 1,
            [("text", b"take 1"), ("marker", 10), ("sound", 1234), ("endless",), ("sound", 4321),
             ("end",), ("marker", 20), ("sound", 77), ("text", b"end")]),
]


# ---------------------------------------------------------------------------------------------
# RIFF chunks


def riff_chunks(data):
    """(tag, contents) of every chunk of a RIFF WAVE file, in order."""
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not RIFF WAVE")
    chunks, at = [], 12
    while at + 8 <= len(data):
        tag = data[at:at + 4]
        size = int.from_bytes(data[at + 4:at + 8], "little")
        chunks.append((tag, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    if at != len(data):
        raise ValueError("chunks end at %d, the file at %d" % (at, len(data)))
    return chunks


def list_entries(contents):
    entries, at = [], 4
    while at + 8 <= len(contents):
        size = int.from_bytes(contents[at + 4:at + 8], "little")
        entries.append((contents[at:at + 4], contents[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return contents[0:4], entries


def structure_of(data):
    """(markers, comment, loops) as the chunks of a WAVE file hold them."""
    cues, labels, comment, loops = {}, {}, None, []
    for tag, contents in riff_chunks(data):
        if tag == b"cue ":
            for i in range(int.from_bytes(contents[0:4], "little")):
                ident, _, _, _, _, offset = struct.unpack_from("<II4sIII", contents, 4 + 24 * i)
                cues[ident] = offset
        elif tag == b"LIST":
            kind, entries = list_entries(contents)
            for entry, body in entries:
                if kind == b"adtl" and entry == b"labl":
                    labels[int.from_bytes(body[0:4], "little")] = body[4:].rstrip(b"\x00")
                if kind == b"INFO" and entry == b"ICMT":
                    comment = body[:-1] if body.endswith(b"\x00") else body
        elif tag == b"smpl":
            for i in range(int.from_bytes(contents[28:32], "little")):
                _, kind, start, end, _, count = struct.unpack_from("<6I", contents, 36 + 24 * i)
                loops.append((kind, start, end, count))
    markers = sorted((offset, int(labels[ident])) for ident, offset in cues.items())
    return markers, comment, loops


def data_chunk(data):
    return next(contents for tag, contents in riff_chunks(data) if tag == b"data")


# ---------------------------------------------------------------------------------------------
# Checks


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed.append(name)
            print("FAILED: %s %s" % (name, detail))


def peers_read(checks, name, path, fixture, samples):
    width = fixture.bits // 8
    frames = len(samples) // (width * fixture.channels)

    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
        checks.check(name + ": wave params", params ==
                     (fixture.channels, width, fixture.rate, frames), str(params))
        checks.check(name + ": wave frames", w.readframes(frames + 10) == samples)

    encoding = ["-e", "unsigned", "-b", "8"] if width == 1 else ["-e", "signed", "-b", "16"]
    raw = tool(["sox", "-V1", path, "-t", "raw"] + encoding + ["-"])
    checks.check(name + ": sox samples", raw == samples, "%d bytes, %d expected" %
                 (len(raw), len(samples)))
    soxi = [tool(["soxi", flag, path]).decode().strip() for flag in ("-r", "-c", "-s")]
    checks.check(name + ": soxi", soxi == [str(fixture.rate), str(fixture.channels), str(frames)],
                 str(soxi))

    form, codec = ("u8", "pcm_u8") if width == 1 else ("s16le", "pcm_s16le")
    raw = tool(["ffmpeg", "-v", "error", "-i", path, "-f", form, "-c:a", codec, "-"])
    checks.check(name + ": ffmpeg samples", raw == samples, "%d bytes, %d expected" %
                 (len(raw), len(samples)))
    probe = json.loads(tool(["ffprobe", "-v", "error", "-show_entries",
                             "stream=sample_rate,channels:format_tags", "-of", "json", path]))
    stream = probe["streams"][0]
    checks.check(name + ": ffprobe stream",
                 (int(stream["sample_rate"]), stream["channels"]) ==
                 (fixture.rate, fixture.channels), str(stream))
    tags = {k.lower(): v for k, v in probe.get("format", {}).get("tags", {}).items()}
    expected = fixture.comment()
    checks.check(name + ": ffprobe comment",
                 tags.get("comment") == (expected.decode() if expected is not None else None),
                 str(tags))


def voc_structure(data):
    """(sample bytes, markers at frames of bytes, texts, loops) of a VOC file sonconv wrote."""
    samples, markers, texts, loops = bytearray(), [], [], []
    at, frame_bytes, loop_start = 26, 1, None
    while at < len(data) and data[at] != 0:
        kind = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "little")
        body = data[at + 4:at + 4 + length]
        if kind == 9:
            frame_bytes = body[5] * body[4] // 8
            samples += body[12:]
        elif kind == 4:
            markers.append((len(samples) // frame_bytes, int.from_bytes(body, "little")))
        elif kind == 5:
            texts.append(bytes(body))
        elif kind == 6:
            loop_start = (len(samples) // frame_bytes, int.from_bytes(body, "little"))
        elif kind == 7:
            loops.append((loop_start[0], len(samples) // frame_bytes - 1, loop_start[1]))
        at += 4 + length
    return bytes(samples), markers, texts, loops


def fixture_checks(checks, sonconv, work, fixture):
    name = fixture.name
    voc = os.path.join(work, name + ".voc")
    wav = os.path.join(work, name + ".wav")
    back = os.path.join(work, name + "-back.voc")
    with open(voc, "wb") as f:
        f.write(fixture.voc)
    done = run([sonconv, "-q", voc, wav])
    checks.check(name + ": sonconv to WAVE", done.returncode == 0, done.stderr.decode())
    if done.returncode != 0:
        return
    with open(wav, "rb") as f:
        data = f.read()
    try:
        markers, comment, loops = structure_of(data)
        samples = data_chunk(data)
    except (ValueError, StopIteration, KeyError, struct.error) as error:
        checks.check(name + ": chunks", False, str(error))
        return
    checks.check(name + ": samples", samples == fixture.samples)
    checks.check(name + ": cue points", markers == fixture.markers, str(markers))
    checks.check(name + ": comment", comment == fixture.comment(), str(comment))
    checks.check(name + ": loops", loops == [(0, s, e, 0) for s, e in fixture.loops], str(loops))
    peers_read(checks, name, wav, fixture, samples)

    info = run([sonconv, "--info", "--json", wav])
    ids = []
    try:
        ids = [c["id"] for c in json.loads(info.stdout.decode())["chunks"]]
    except (ValueError, KeyError) as error:
        checks.check(name + ": --info", False, str(error))
    wanted = [b"cue ", b"LIST", b"smpl"]
    present = {tag for tag, _ in riff_chunks(data)}
    checks.check(name + ": --info lists the chunks",
                 all(t.decode() in ids for t in wanted if t in present), str(ids))

    done = run([sonconv, "-q", wav, back])
    checks.check(name + ": sonconv back to VOC", done.returncode == 0, done.stderr.decode())
    if done.returncode != 0:
        return
    with open(back, "rb") as f:
        samples, markers, texts, loops = voc_structure(f.read())
    checks.check(name + ": round trip sound", samples == bytes(fixture.samples))
    checks.check(name + ": round trip markers", markers == fixture.markers, str(markers))
    # A text block ends in exactly one zero.
    expected_texts = [fixture.comment() + b"\0"] if fixture.texts else []
    checks.check(name + ": round trip text", texts == expected_texts, str(texts))
    checks.check(name + ": round trip loops",
                 loops == [(s, e, 0xFFFF) for s, e in fixture.loops], str(loops))


def ffmpeg_comment_checks(checks, sonconv, work):
    """A comment FFmpeg writes before the data comes out as the one Text block."""
    source = os.path.join(work, "ffmpeg-source.wav")
    tagged = os.path.join(work, "ffmpeg-comment.wav")
    voc = os.path.join(work, "ffmpeg-comment.voc")
    tool(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
          "-ar", "11025", "-c:a", "pcm_s16le", source])
    tool(["ffmpeg", "-v", "error", "-y", "-i", source, "-metadata", "comment=made by FFmpeg",
          "-c:a", "copy", tagged])
    done = run([sonconv, "-q", tagged, voc])
    checks.check("ffmpeg comment: sonconv", done.returncode == 0, done.stderr.decode())
    if done.returncode != 0:
        return
    with open(voc, "rb") as f:
        _, markers, texts, loops = voc_structure(f.read())
    checks.check("ffmpeg comment: one Text block", texts == [b"made by FFmpeg\0"], str(texts))
    checks.check("ffmpeg comment: nothing else", markers == [] and loops == [])


def main():
    bin_dir = bin_directory(__doc__, "interop-metadata", ("sox", "soxi", "ffmpeg", "ffprobe"))
    sonconv = os.path.join(bin_dir, "sonconv")
    if not os.access(sonconv, os.X_OK):
        print("interop-metadata: sonconv not built in %s" % bin_dir)
        return 1
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="sonconv-metadata-") as work:
        for fixture in FIXTURES:
            fixture_checks(checks, sonconv, work, fixture)
        ffmpeg_comment_checks(checks, sonconv, work)
    print("interop-metadata: %d passed, %d failed" % (checks.passed, len(checks.failed)))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
