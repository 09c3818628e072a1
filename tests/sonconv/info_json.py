#!/usr/bin/python3
"""Runs `sonconv --info --json` over every fixture file and reads what it prints with Python's
json module.

The files: every input of the fuzz seed corpus that `songen seeds` writes, and of the one given
(each without the byte that picks the fuzz target's options), a VOC file whose Text block holds each of the
256 byte values, and VOC and WAVE files written by SoX and FFmpeg. For each, the output must
be exactly one line that json.loads accepts, with the fields of its kind, offsets in file
order, block names that match their types and durations that add up; SoX's 16-bit VOC files
must be counted whole. The same files are then listed all at once, as text, and from a pipe.

Usage: info_json.py SONCONV SONGEN [FUZZ-SEEDS]
Without SoX or FFmpeg those files are left out with a line that says so; with
SONCONV_REQUIRE_PEERS=1 in the environment that is a failure.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK_NAMES = ["Terminator", "SoundData", "SoundContinue", "Silence", "Marker", "Text",
               "RepeatStart", "RepeatEnd", "Extended", "NewSoundData"]
COMMON = {"file": str, "kind": str, "warnings": list, "duration": (int, float)}
VOC_FIELDS = {"version": str, "versionCheckOk": bool, "signature": str, "headerSize": int,
              "blocks": list}
WAVE_FIELDS = {"riffSize": int, "chunks": list}
SOUND_FIELDS = {"rate": int, "channels": int, "coding": str, "bits": int}

failures = []


def fail(name, text):
    failures.append(name + ": " + text)


def run(command, stdin=None):
    return subprocess.run(command, input=stdin, capture_output=True, check=False, timeout=60)


def has_fields(name, record, fields):
    for field, kind in fields.items():
        if field not in record:
            fail(name, "no field " + field)
        elif not isinstance(record[field], kind) or (kind is int and isinstance(record[field], bool)):
            fail(name, "field %s is %r" % (field, record[field]))


def check_voc(name, doc):
    has_fields(name, doc, VOC_FIELDS)
    if not re.fullmatch(r"\d+\.\d\d", doc.get("version", "")):
        fail(name, "version " + repr(doc.get("version")))
    if len(doc.get("signature", "")) != 20:
        fail(name, "signature of %d characters" % len(doc.get("signature", "")))
    offset = 25
    for block in doc.get("blocks", []):
        has_fields(name, block, {"offset": int, "type": int, "name": str, "length": int})
        where = "%s at %s" % (name, block.get("offset"))
        if block.get("offset", 0) <= offset:
            fail(where, "offset not after the block before (%d)" % offset)
        offset = block.get("offset", offset)
        type_ = block.get("type", -1)
        expected = BLOCK_NAMES[type_] if 0 <= type_ < len(BLOCK_NAMES) else "Unknown"
        if block.get("name") != expected:
            fail(where, "type %d named %r" % (type_, block.get("name")))
        if block.get("name") in ("SoundData", "NewSoundData"):
            has_fields(where, block, SOUND_FIELDS)
        if "samples" in block:
            seconds = block["samples"] / block["rate"]
            if abs(block.get("duration", -1) - seconds) > 1e-9 * max(1.0, seconds):
                fail(where, "duration %r for %d samples at %d Hz"
                     % (block.get("duration"), block["samples"], block["rate"]))
    return doc


def check_wave(name, doc):
    has_fields(name, doc, WAVE_FIELDS)
    offset = 11
    for chunk in doc.get("chunks", []):
        has_fields(name, chunk, {"offset": int, "id": str, "size": int})
        if chunk.get("offset", 0) <= offset or len(chunk.get("id", "")) != 4:
            fail(name, "chunk %r out of place or misnamed" % chunk)
        offset = chunk.get("offset", offset)
    if "format" in doc:
        has_fields(name, doc["format"], {"formatTag": int, "coding": str, "channels": int,
                                         "rate": int, "blockAlign": int, "bits": int,
                                         "extensible": bool, "readable": bool})
    # A byte of 4-bit ADPCM holds up to two frames; a byte of any other coding at most one.
    per_byte = 2 if doc.get("format", {}).get("coding") in ("ima-adpcm", "ms-adpcm", "adpcm") else 1
    if "frames" in doc and doc["frames"] > per_byte * doc["dataSize"]:
        fail(name, "more frames than the data bytes hold")


def parse(name, text):
    """The one JSON document of one file's listing."""
    lines = text.split("\n")
    if len(lines) != 2 or lines[1] != "":
        fail(name, "%d lines instead of one" % (len(lines) - 1))
        return None
    try:
        return json.loads(lines[0])
    except ValueError as error:
        fail(name, "not JSON: %s: %r" % (error, lines[0][:200]))
        return None


def check_document(name, doc):
    has_fields(name, doc, COMMON)
    for warning in doc.get("warnings", []):
        has_fields(name, warning, {"offset": int, "kind": str, "message": str})
    if doc.get("duration", -1) < 0:
        fail(name, "negative duration")
    if doc.get("kind") == "voc":
        check_voc(name, doc)
    elif doc.get("kind") == "wav":
        check_wave(name, doc)
    else:
        fail(name, "kind %r" % doc.get("kind"))


def list_one(sonconv, path):
    """Lists one file; a file of neither kind must give status 1, a message and no output."""
    done = run([sonconv, "--info", "--json", path])
    name = os.path.basename(path)
    if done.returncode == 1 and not done.stdout:
        if not done.stderr.startswith(b"sonconv: "):
            fail(name, "status 1 without a message")
        return None
    if done.returncode != 0:
        fail(name, "status %d: %r" % (done.returncode, done.stderr[:200]))
        return None
    doc = parse(name, done.stdout.decode("ascii"))
    if doc is not None:
        check_document(name, doc)
        if doc.get("file") != path:
            fail(name, "file %r" % doc.get("file"))
    return doc


def voc_file(blocks):
    """A VOC file of the new layout with `blocks` (type, body) and a Terminator."""
    head = b"Quavrine Voice File\x1a" + bytes([26, 0, 0x14, 0x01, 0x1F, 0x11])
    body = b"".join(bytes([t]) + len(b).to_bytes(3, "little") + b for t, b in blocks)
    return head + body + b"\x00"


def peer_files(directory):
    """VOC and WAVE files written by SoX and FFmpeg, and the samples each holds."""
    made = {}
    missing = [peer for peer in ("sox", "ffmpeg") if shutil.which(peer) is None]
    if missing:
        print("SKIPPED: info_json: files of " + " and ".join(missing) + ": not installed")
        if os.environ.get("SONCONV_REQUIRE_PEERS") == "1":
            fail("peers", "missing " + " ".join(missing))
    if "sox" not in missing:
        for bits in (8, 16):
            path = os.path.join(directory, "sox-%d.voc" % bits)
            run(["sox", "-n", "-r", "8000", "-b", str(bits), "-c", "1", path,
                 "synth", "0.5", "sine", "440"])
            made[path] = 4000
    if "ffmpeg" not in missing:
        for codec, ext, form in (("pcm_u8", "voc", "voc"), ("pcm_s16le", "voc", "voc"),
                                 ("pcm_alaw", "voc", "voc"), ("pcm_mulaw", "voc", "voc"),
                                 ("pcm_s24le", "wav", "wav"), ("pcm_f32le", "wav", "wav")):
            path = os.path.join(directory, "ffmpeg-%s.%s" % (codec, ext))
            run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=8000:duration=0.5", "-c:a", codec,
                 "-f", form, path])
            made[path] = 4000
        path = os.path.join(directory, "ffmpeg-pipe.wav")
        done = run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=8000:duration=0.5", "-ac", "2",
                    "-f", "wav", "-"])
        with open(path, "wb") as out:
            out.write(done.stdout)
        made[path] = 4000
    return made


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    sonconv, songen = sys.argv[1], sys.argv[2]
    seeds = sys.argv[3] if len(sys.argv) == 4 else None
    scratch = tempfile.mkdtemp(prefix="info-json.")
    try:
        generated = os.path.join(scratch, "seeds")
        if run([songen, "seeds", os.path.join(generated, "sonblok"),
                os.path.join(generated, "sonriff")]).returncode != 0:
            fail("songen", "seeds not written")
        paths = []
        for number, corpus in enumerate([generated] + ([seeds] if seeds else [])):
            for sub in sorted(os.listdir(corpus)):
                for entry in sorted(os.listdir(os.path.join(corpus, sub))):
                    with open(os.path.join(corpus, sub, entry), "rb") as seed:
                        data = seed.read()[1:]
                    path = os.path.join(scratch, "%d-%s-%s" % (number, sub, entry))
                    with open(path, "wb") as out:
                        out.write(data)
                    paths.append(path)

        every_byte = os.path.join(scratch, "text-every-byte.voc")
        with open(every_byte, "wb") as out:
            out.write(voc_file([(5, bytes(range(256))), (4, b"\x34\x12")]))
        paths.append(every_byte)
        utf8_text = os.path.join(scratch, "text-utf8.voc")
        with open(utf8_text, "wb") as out:
            out.write(voc_file([(5, "h\u00e9\u20ac\n".encode("utf-8") + b"\0")]))
        paths.append(utf8_text)
        peers = peer_files(scratch)
        paths.extend(sorted(peers))

        docs = {}
        for path in paths:
            doc = list_one(sonconv, path)
            if doc is not None:
                docs[path] = doc
        print("info_json: %d files, %d listed" % (len(paths), len(docs)))
        if len(docs) < len(paths) // 2:
            fail("all", "fewer than half the files listed")

        text = docs.get(every_byte, {}).get("blocks", [{}])[0].get("text")
        if text is None or [ord(c) for c in text] != list(range(256)):
            fail("text-every-byte.voc", "the Text block does not read back as its bytes")
        block = docs.get(utf8_text, {}).get("blocks", [{}])[0]
        if block.get("textUtf8") != "h\u00e9\u20ac\n" or len(block.get("text", "")) != 7:
            fail("text-utf8.voc", "the Text block's characters or bytes are not its own: %r" % block)
        for path, frames in peers.items():
            doc = docs.get(path)
            if doc is None:
                fail(os.path.basename(path), "not listed")
            elif doc["kind"] == "voc":
                samples = sum(b.get("samples", 0) for b in doc["blocks"])
                if samples != frames:
                    fail(os.path.basename(path), "%d samples, not %d" % (samples, frames))
                sox16 = os.path.basename(path) == "sox-16.voc"
                if sox16 != any(w["kind"] == "shortSixteenBitLength" for w in doc["warnings"]):
                    fail(os.path.basename(path), "the short 16-bit length warning is wrong")
            elif doc.get("frames") != frames or doc.get("duration") != 0.5:
                fail(os.path.basename(path), "frames %r" % doc.get("frames"))

        # All at once: one line per file listed, in the order given, and the same documents.
        done = run([sonconv, "--info", "--json"] + paths)
        lines = done.stdout.decode("ascii").splitlines()
        if done.returncode != (0 if len(docs) == len(paths) else 1):
            fail("all at once", "status %d" % done.returncode)
        if [json.loads(line) for line in lines] != list(docs.values()):
            fail("all at once", "not the documents of the files one by one")
        done = run([sonconv, "--info"] + paths)
        if done.returncode not in (0, 1) or done.stdout.count(b"\nduration: ") != len(docs):
            fail("text", "status %d, not one listing per file" % done.returncode)

        # The command line: --json belongs to --info, --info needs a FILE, and a FILE that is
        # missing or neither kind is named on standard error while the others are listed.
        for args, status in ((["--json", every_byte], 2), (["--info"], 2),
                             (["--info", "--json", os.path.join(scratch, "missing"), every_byte], 1)):
            done = run([sonconv] + args)
            if done.returncode != status or (status == 2 and done.stdout):
                fail(" ".join(args), "status %d, not %d" % (done.returncode, status))
            if status == 1 and (done.stdout.count(b"\n") != 1 or b"missing" not in done.stderr):
                fail(" ".join(args), "the missing file is not named, or the other not listed")

        # From a pipe the VOC listings are the same but for the name and the size.
        for path, doc in docs.items():
            if doc["kind"] != "voc":
                continue
            with open(path, "rb") as source:
                done = run([sonconv, "--info", "--json", "-"], stdin=source.read())
            piped = parse(os.path.basename(path) + " from a pipe", done.stdout.decode("ascii"))
            # Past the end of a file of unknown size is found only where the file ends.
            expected = dict(doc, file="-")
            expected.pop("size", None)
            expected["warnings"] = [w for w in doc["warnings"] if w["kind"] != "lengthPastEnd"]
            if piped is not None:
                piped["warnings"] = [w for w in piped["warnings"] if w["kind"] != "lengthPastEnd"]
            if piped is not None and piped != expected:
                fail(os.path.basename(path), "listed otherwise from a pipe")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for failure in failures:
        print("FAILED: " + failure)
    print("info_json: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
