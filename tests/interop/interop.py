#!/usr/bin/python3
"""Checks the converters against files that other tools write and read.

SoX and FFmpeg write WAVE files (8 and 16 bits, mono and stereo, several rates, A-law and
mu-law, with the LIST and fact chunks they add) and VOC files (SoX's 8-bit ones, FFmpeg's in
every coding it writes); sonblok and sonriff convert them. The samples that come out are
compared with the samples those tools decode from the inputs: equal where no rate or channel
change happens (rates within a tenth count as equal), apart from the odd last byte that each
block loses in sonriff; where one happens, the length must be within 0.5 % (and 8 bytes) of
n x T / S and a tone's frequency within 1 %. Every WAVE file sonriff writes must be read back by
SoX, FFmpeg and Python's wave module with the right channels, rate, width and length; the VOC
files sonblok writes carry this system's own signature, so FFmpeg reads them with the format
forced (-f voc).

Usage: interop.py BIN-DIRECTORY
Without SoX or FFmpeg the run is skipped (exit status 77) with the reason on a line of its
own; with SONCONV_REQUIRE_PEERS=1 in the environment a skip is a failure.
"""

import os
import sys
import tempfile
import wave

from peers import bin_directory, run, tool

try:
    import numpy
except ImportError:  # the spectrum is optional: zero crossings serve without it
    numpy = None

TONE = 440.0


# ---------------------------------------------------------------------------------------------
# Samples


def samples_of(raw, width):
    """Signed sample values of raw bytes: 8-bit unsigned (128 is silence) or 16-bit LE."""
    if width == 1:
        return [b - 128 for b in raw]
    count = len(raw) // 2
    return list(memoryview(raw[: count * 2]).cast("h"))


def channel(values, channels, index):
    return values[index::channels]


def tone_frequency(values, rate):
    """The frequency of the strongest tone, leaving out the first and last tenth where
    filters start and stop. With numpy: the peak of a windowed spectrum, refined between its
    bins. Without: rising zero crossings of the signal smoothed over an eighth of the tone's
    period (the rate converters insert steps and spikes that would cross zero themselves),
    with hysteresis against quantisation noise."""
    if rate <= 0 or len(values) < 40:
        return None
    begin, end = len(values) // 10, len(values) - len(values) // 10
    part = values[begin:end]
    if numpy is not None:
        signal = numpy.asarray(part, dtype=float)
        signal -= signal.mean()
        spectrum = numpy.abs(numpy.fft.rfft(signal * numpy.hanning(len(signal))))
        peak = int(numpy.argmax(spectrum[1:])) + 1
        if spectrum[peak] == 0:
            return None
        shift = 0.0
        if 0 < peak < len(spectrum) - 1:
            left, middle, right = numpy.log(spectrum[peak - 1:peak + 2] + 1e-12)
            shift = 0.5 * (left - right) / (left - 2 * middle + right)
        return (peak + shift) * rate / len(signal)
    window = max(1, int(rate / (TONE * 8)))
    smooth = [sum(part[i:i + window]) / window for i in range(len(part) - window)]
    peak = max((abs(v) for v in smooth), default=0)
    if peak == 0:
        return None
    threshold = peak * 0.25
    crossings = []
    armed = False
    for i in range(1, len(smooth)):
        if smooth[i] < -threshold:
            armed = True
        elif armed and smooth[i - 1] < 0 <= smooth[i]:
            step = smooth[i] - smooth[i - 1]
            crossings.append(i - 1 + (-smooth[i - 1] / step if step else 0.0))
            armed = False
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def decode_ffmpeg(path, width, forced_voc=False):
    """(raw bytes, rate, channels) as FFmpeg decodes the file, in 8-bit unsigned or 16-bit."""
    forced = ["-f", "voc"] if forced_voc else []
    probe = tool(["ffprobe", "-v", "error"] + forced +
                 ["-show_entries", "stream=sample_rate,channels", "-of", "default=nw=1", path])
    fields = dict(line.split("=", 1) for line in probe.decode().split())
    codec = "pcm_u8" if width == 1 else "pcm_s16le"
    form = "u8" if width == 1 else "s16le"
    raw = tool(["ffmpeg", "-v", "error"] + forced + ["-i", path, "-f", form, "-c:a", codec, "-"])
    return raw, int(fields["sample_rate"]), int(fields["channels"])


def decode_sox(path, width):
    encoding = ["-e", "unsigned", "-b", "8"] if width == 1 else ["-e", "signed", "-b", "16"]
    raw = tool(["sox", "-V1", path, "-t", "raw"] + encoding + ["-"])
    rate = int(float(tool(["soxi", "-r", path]).decode().strip()))
    channels = int(tool(["soxi", "-c", path]).decode().strip())
    return raw, rate, channels


def vocs_sound_blocks(data):
    """The sample byte counts of a VOC file's sound blocks (types 1, 2 and 9), in order."""
    sizes = []
    at = 26
    while at + 4 <= len(data) and data[at] != 0:
        kind = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "little")
        fixed = {1: 2, 2: 0, 9: 12}.get(kind)
        if fixed is not None:
            sizes.append(min(length, len(data) - at - 4) - fixed)
        at += 4 + length
    return sizes


def vocs_source_rate(data):
    """The per-channel rate sonriff takes from the first rate-setting block: an Extended
    block, a NewSoundData block, or the first SoundData block's time constant."""
    at = 26
    while at + 4 <= len(data) and data[at] != 0:
        kind = data[at]
        body = data[at + 4:]
        if kind == 8:
            combined = 256000000 // (65536 - int.from_bytes(body[0:2], "little"))
            return combined // 2 if body[3] & 1 else combined
        if kind == 9:
            # The rate of each channel (sonriff halves it and the target rate for stereo
            # blocks, which keeps their ratio).
            return int.from_bytes(body[0:4], "little")
        if kind == 1:
            return {166: 11025, 211: 22050}.get(body[0], 1000000 // (256 - body[0]))
        at += 4 + int.from_bytes(data[at + 1:at + 4], "little")
    return 0


# ---------------------------------------------------------------------------------------------
# The record of checks


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            if os.environ.get("INTEROP_VERBOSE"):
                print("ok   " + name)
        else:
            self.failed.append(name + (": " + detail if detail else ""))
            print("FAIL " + name + (": " + detail if detail else ""))

    def guarded(self, name, body):
        """Runs one case; an error in a peer tool or a converter is a failed check."""
        try:
            body()
        except Exception as error:  # noqa: BLE001 - every error of a case is its failure
            self.check(name, False, "%s: %s" % (type(error).__name__, error))


def expect_length(checks, name, got_bytes, frames_in, source_rate, target_rate, frame_bytes):
    expected = frames_in * target_rate / source_rate * frame_bytes
    tolerance = expected * 0.005 + 8
    checks.check(name + ": length", abs(got_bytes - expected) <= tolerance,
                 "%d bytes, expected %.0f +- %.0f" % (got_bytes, expected, tolerance))


def expect_tone(checks, name, reference, got):
    ok = reference is not None and got is not None and abs(got - reference) <= reference * 0.01
    checks.check(name + ": tone", ok, "%s Hz against %s Hz" % (got, reference))


# ---------------------------------------------------------------------------------------------
# WAVE files from the peers through sonblok


def peer_waves(work):
    """(name, path, maker, width of the decoded samples, channels, tone in each channel)."""
    made = []

    def sox(name, rate, channels, encoding):
        path = os.path.join(work, name)
        tones = ["sine", str(TONE)] * channels
        tool(["sox", "-V1", "-n", "-r", str(rate), "-c", str(channels)] + encoding +
             [path, "synth", "0.6"] + tones + ["vol", "0.7"])
        made.append((name, path, "sox"))

    def ffmpeg(name, rate, channels, codec):
        path = os.path.join(work, name)
        # The right channel is quieter and shifted, so the channels differ.
        expression = "0.7*sin(2*PI*%g*t)" % TONE
        if channels == 2:
            expression += "|0.4*sin(2*PI*%g*t+1)" % TONE
        tool(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
              "aevalsrc=%s:s=%d:d=0.6" % (expression, rate), "-c:a", codec, path])
        made.append((name, path, "ffmpeg"))

    sox("sox-u8-mono-8000.wav", 8000, 1, ["-e", "unsigned", "-b", "8"])
    sox("sox-u8-stereo-22050.wav", 22050, 2, ["-e", "unsigned", "-b", "8"])
    sox("sox-s16-mono-44100.wav", 44100, 1, ["-e", "signed", "-b", "16"])
    sox("sox-s16-stereo-16000.wav", 16000, 2, ["-e", "signed", "-b", "16"])
    sox("sox-alaw-mono-8000.wav", 8000, 1, ["-e", "a-law"])
    sox("sox-mulaw-stereo-11025.wav", 11025, 2, ["-e", "mu-law"])
    ffmpeg("ffmpeg-u8-mono-11025.wav", 11025, 1, "pcm_u8")
    ffmpeg("ffmpeg-u8-stereo-44100.wav", 44100, 2, "pcm_u8")
    ffmpeg("ffmpeg-s16-mono-16000.wav", 16000, 1, "pcm_s16le")
    ffmpeg("ffmpeg-s16-stereo-48000.wav", 48000, 2, "pcm_s16le")
    ffmpeg("ffmpeg-alaw-stereo-8000.wav", 8000, 2, "pcm_alaw")
    ffmpeg("ffmpeg-mulaw-mono-22050.wav", 22050, 1, "pcm_mulaw")
    return made


def run_sonblok(bin_dir, work, source, switches):
    """Converts `source` in `work` to OUT.VOC; gives back the VOC file's path."""
    target = os.path.join(work, "OUT.VOC")
    if os.path.exists(target):
        os.remove(target)
    done = run([os.path.join(bin_dir, "sonblok"), os.path.basename(source), "OUT.VOC"] + switches,
               cwd=work)
    if done.returncode != 0 or not os.path.exists(target):
        raise RuntimeError("sonblok %s exited %d: %s" % (" ".join(switches), done.returncode,
                                                           done.stdout.decode(errors="replace")))
    return target


def coded_rate(rate, channels, old_layout):
    """The rate FFmpeg reads back for `rate`: exact in a NewSoundData block; in the old layout
    what the 8-bit time constant (mono) or the Extended block's 16-bit one (stereo) can hold.
    The tone is measured at `rate` itself, the rate the samples were converted for."""
    if not old_layout:
        return rate
    if channels == 2:
        return 256000000 // (2 * (256000000 // (2 * rate)))
    return 1000000 // (1000000 // rate)


def sonblok_checks(checks, bin_dir, work):
    for name, path, maker in peer_waves(work):
        sixteen = "s16" in name
        compressed = "law" in name
        # The samples as the peer that made the file decodes them (A-law and mu-law as 16-bit).
        width = 2 if sixteen or compressed else 1
        decode = decode_sox if maker == "sox" else decode_ffmpeg
        reference, rate, channels = decode(path, width)
        ref_tone = tone_frequency(channel(samples_of(reference, width), channels, 0), rate)

        conversions = [([], False)]
        if not compressed:
            conversions.append((["/O"], sixteen))
        if sixteen:
            conversions.append((["/8"], True))
        for switches, reduced in conversions:
            case = "sonblok %s %s" % (name, " ".join(switches) or "(new layout)")

            def body(switches=switches, reduced=reduced, case=case):
                voc_path = run_sonblok(bin_dir, work, path, switches)
                out_width = 1 if reduced else width
                got, got_rate, got_channels = decode_ffmpeg(voc_path, out_width, forced_voc=True)
                checks.check(case + ": channels", got_channels == channels,
                             "%d, not %d" % (got_channels, channels))
                converted_rate = rate // 2 if reduced else rate
                checks.check(case + ": rate", got_rate == coded_rate(converted_rate, channels,
                                                                     "/O" in switches),
                             "%d for %d Hz" % (got_rate, converted_rate))
                if not reduced:
                    # Copied: the very samples.
                    checks.check(case + ": samples", got == reference,
                                 "%d bytes against %d" % (len(got), len(reference)))
                    return
                frames = len(reference) // (2 * channels)
                expect_length(checks, case, len(got), frames, rate, converted_rate, channels)
                got_tone = tone_frequency(channel(samples_of(got, 1), channels, 0), converted_rate)
                expect_tone(checks, case, ref_tone, got_tone)

            checks.guarded(case, body)


# ---------------------------------------------------------------------------------------------
# VOC files from the peers through sonriff


def peer_vocs(work):
    """(name, path, maker, width, channels) of every VOC file the peers write that they read
    back consistently."""
    made = []

    def sox(name, rate, channels):
        path = os.path.join(work, name)
        tool(["sox", "-V1", "-n", "-r", str(rate), "-c", str(channels), "-e", "unsigned", "-b", "8",
              path, "synth", "0.6"] + ["sine", str(TONE)] * channels + ["vol", "0.7"])
        made.append((name, path, 1, channels))

    def ffmpeg(name, rate, channels, codec, width):
        path = os.path.join(work, name)
        expression = "0.7*sin(2*PI*%g*t)" % TONE
        if channels == 2:
            expression += "|0.4*sin(2*PI*%g*t+1)" % TONE
        tool(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
              "aevalsrc=%s:s=%d:d=0.6" % (expression, rate), "-c:a", codec, "-f", "voc", path])
        made.append((name, path, width, channels))

    # SoX writes the lengths of its 16-bit blocks 8 bytes short: its 8-bit files only.
    sox("sox-u8-mono-8000.voc", 8000, 1)
    sox("sox-u8-stereo-22050.voc", 22050, 2)
    ffmpeg("ffmpeg-u8-mono-11025.voc", 11025, 1, "pcm_u8", 1)
    ffmpeg("ffmpeg-u8-mono-22050.voc", 22050, 1, "pcm_u8", 1)
    ffmpeg("ffmpeg-u8-stereo-22050.voc", 22050, 2, "pcm_u8", 1)
    ffmpeg("ffmpeg-s16-mono-44100.voc", 44100, 1, "pcm_s16le", 2)
    ffmpeg("ffmpeg-s16-mono-22050.voc", 22050, 1, "pcm_s16le", 2)
    ffmpeg("ffmpeg-s16-stereo-44100.voc", 44100, 2, "pcm_s16le", 2)
    ffmpeg("ffmpeg-alaw-mono-8000.voc", 8000, 1, "pcm_alaw", 0)
    ffmpeg("ffmpeg-mulaw-stereo-8000.voc", 8000, 2, "pcm_mulaw", 0)
    return made


def read_back(checks, case, path, channels, rate, width, data_bytes):
    """SoX, FFmpeg and Python's wave module must read the WAVE file as sonriff describes it."""
    frames = data_bytes // (channels * width)
    with wave.open(path, "rb") as reader:
        got = (reader.getnchannels(), reader.getframerate(), reader.getsampwidth(),
               reader.getnframes())
    checks.check(case + ": wave module", got == (channels, rate, width, frames),
                 "%s, not %s" % (got, (channels, rate, width, frames)))
    sox_view = tuple(int(float(tool(["soxi", option, path]).decode().strip()))
                     for option in ("-c", "-r", "-b", "-s"))
    checks.check(case + ": SoX", sox_view == (channels, rate, 8 * width, frames),
                 "%s, not %s" % (sox_view, (channels, rate, 8 * width, frames)))
    raw, ff_rate, ff_channels = decode_ffmpeg(path, width)
    ff_view = (ff_channels, ff_rate, len(raw) // (channels * width))
    checks.check(case + ": FFmpeg", ff_view == (channels, rate, frames),
                 "%s, not %s" % (ff_view, (channels, rate, frames)))


def sonriff_checks(checks, bin_dir, work):
    targets = [([], 11025, 1), (["/R22"], 22050, 1), (["/R44", "/C2"], 44100, 2),
               (["/R22", "/C2"], 22050, 2)]
    for name, path, width, channels in peer_vocs(work):
        with open(path, "rb") as stream:
            voc = stream.read()
        blocks = vocs_sound_blocks(voc)
        source_rate = vocs_source_rate(voc)
        decode_width = width or 2
        reference, ref_rate, ref_channels = decode_ffmpeg(path, decode_width)
        ref_tone = tone_frequency(channel(samples_of(reference, decode_width), ref_channels, 0),
                                  ref_rate)
        for switches, target_rate, target_channels in targets:
            case = "sonriff %s %s" % (name, " ".join(switches) or "(defaults)")

            def body(switches=switches, target_rate=target_rate, target_channels=target_channels,
                     case=case):
                target = os.path.join(work, "OUT.WAV")
                if os.path.exists(target):
                    os.remove(target)
                done = run([os.path.join(bin_dir, "sonriff"), name, "OUT.WAV"] + switches, cwd=work)
                checks.check(case + ": status", done.returncode == 128,
                             "%d: %s" % (done.returncode, done.stdout.decode(errors="replace")))
                with open(target, "rb") as stream:
                    written = stream.read()
                data = written[46:46 + int.from_bytes(written[42:46], "little")]
                out_width = 2 if width == 2 else 1
                header_rate = target_rate
                if width == 0 and channels == 2:
                    # A stereo NewSoundData block halves the target rate before its coding is
                    # looked at, and the halving stays when its samples are passed over; the
                    # header then gives that rate (no block's samples were converted).
                    header_rate = target_rate // 2
                read_back(checks, case, target, target_channels, header_rate, out_width, len(data))
                if width == 0:
                    # A-law and mu-law blocks are passed over with a warning: no samples.
                    checks.check(case + ": passed over", len(data) == 0 and b"Pack data" in done.stdout,
                                 "%d bytes" % len(data))
                    return
                per_channel = source_rate
                tenth = per_channel // 10
                same_rate = tenth > abs(per_channel - target_rate)
                if same_rate and target_channels == channels:
                    # Each block loses the bytes past its last whole unit (at least two bytes).
                    unit = max(2, width * channels)
                    expected = bytearray()
                    at = 0
                    for size in blocks:
                        expected += reference[at:at + size - size % unit]
                        at += size
                    checks.check(case + ": samples", data == bytes(expected),
                                 "%d bytes against %d" % (len(data), len(expected)))
                    return
                frames = len(reference) // (width * channels)
                expect_length(checks, case, len(data), frames, per_channel, target_rate,
                              width * target_channels)
                got_tone = tone_frequency(
                    channel(samples_of(data, out_width), target_channels, 0), target_rate)
                # The tone as the file's rate code means it, read as sonriff reads it (FFmpeg
                # takes the time constants 166 and 211 literally).
                expect_tone(checks, case, ref_tone * per_channel / ref_rate if ref_tone else None,
                            got_tone)

            checks.guarded(case, body)


def main():
    bin_dir = bin_directory(__doc__, "interop", ("sox", "soxi", "ffmpeg", "ffprobe"))
    for program in ("sonblok", "sonriff"):
        if not os.access(os.path.join(bin_dir, program), os.X_OK):
            print("interop: %s not built in %s" % (program, bin_dir))
            return 1
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="sonconv-interop-") as work:
        sonblok_checks(checks, bin_dir, work)
        sonriff_checks(checks, bin_dir, work)
    print("interop: %d passed, %d failed" % (checks.passed, len(checks.failed)))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
