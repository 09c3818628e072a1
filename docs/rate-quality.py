#!/usr/bin/python3
"""Measures the quality of rate conversion by the real programs and draws their spectra.

    /usr/bin/python3 docs/rate-quality.py BIN_DIR [OUT_DIR]

BIN_DIR holds sonconv, sonblok and sonriff (a build's bin/ directory); OUT_DIR (default: the
directory of this script) receives

  rate-quality.md   the table: for 8000 -> 11025, 11025 -> 44100, 22050 -> 11025,
                    44100 -> 22050 and 48000 -> 44100 Hz, to 8 and to 16 bits, the SINAD of a
                    997 Hz tone and, upward, the level of its image at the source rate less
                    997 Hz or, downward, the level where a tone between half the output rate
                    and half the source rate aliases to; for sonconv with and without
                    --dither, SoX with and without its dither (-D), FFmpeg with its own
                    resampler and with soxr, and sonriff;
  rate-quality.png  the spectra of the 16-bit results.

Every source is a 16-bit mono WAVE file of a tone at -1 dBFS lasting 2 s; the middle second
of each result is analysed with a 4-term Blackman-Harris window (1 Hz bins). sonriff keeps the
width of its input and reads only VOC files, so it gets the source, or its 8-bit copy made by
SoX without dither, as a VOC file made by sonblok.

The script is also the test of sonconv's rate conversion: it exits with status 1 when a row
of sonconv misses its bound (SINAD at least SoX's less 0.5 dB, image or alias at most SoX's
plus 0.5 dB; sonconv without --dither against `sox -D`, with it against SoX's default), and
with status 77 (skipped) when SoX, FFmpeg, numpy or matplotlib is missing, unless
SONCONV_REQUIRE_PEERS=1 makes that a failure too.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

SKIPPED = 77


def skip(reason):
    print("SKIPPED: rate-quality: " + reason)
    if os.environ.get("SONCONV_REQUIRE_PEERS") == "1":
        print("rate-quality: a skip is a failure here (SONCONV_REQUIRE_PEERS=1)")
        sys.exit(1)
    sys.exit(SKIPPED)


try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    skip("Debian's python3-numpy and python3-matplotlib are needed")

TONE = 997.0
LEVEL_DB = -1.0
SECONDS = 2
PAIRS = [(8000, 11025), (11025, 44100), (22050, 11025), (44100, 22050), (48000, 44100)]
WIDTHS = (8, 16)
# How far the bounds let sonconv fall behind SoX, in dB.
MARGIN = 0.5
# Bins (1 Hz each) on either side of a component that hold its power: the main lobe of the
# Blackman-Harris window is 4 bins wide on each side.
LOBE = 4
# Hz of spectrum drawn as one point of the figure (its highest bin).
PEAK_BAND = 20
# How far above the noise a component must stand to be told from it: noise alone passes this
# in the bins of one component about once in ten thousand.
STANDS_OUT = 6.0


class Failure(Exception):
    pass


def run(command, cwd, expected=0):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    if done.returncode != expected:
        raise Failure("%s ended with status %d\n%s" % (" ".join(command), done.returncode,
                                                        done.stderr.decode(errors="replace")))


# --- Programs ------------------------------------------------------------------------------
# Each takes the source WAVE file, the output rate and width, and the output name, and runs in
# the work directory.

def sonconv(bin_dir, dither):
    def convert(work, source, rate, bits, out):
        command = [os.path.join(bin_dir, "sonconv"), "-q", "-t", "wav", "-r", str(rate),
                   "-b", str(bits)]
        run(command + (["--dither"] if dither else []) + [source, out], work)
    return convert


def sox(dither):
    def convert(work, source, rate, bits, out):
        # -R: the same dither on every run, so that the table does not change between runs.
        run(["sox", "-R"] + ([] if dither else ["-D"]) + [source, "-b", str(bits), out, "rate",
                                                    str(rate)], work)
    return convert


def ffmpeg(soxr):
    def convert(work, source, rate, bits, out):
        codec = "pcm_u8" if bits == 8 else "pcm_s16le"
        filters = ["-af", "aresample=resampler=soxr"] if soxr else []
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source] + filters +
            ["-ar", str(rate), "-c:a", codec, out], work)
    return convert


def sonriff(bin_dir):
    switches = {11025: "/R11", 22050: "/R22", 44100: "/R44"}

    def convert(work, source, rate, bits, out):
        # The old programs take upper-case names in the current directory.
        name = os.path.splitext(source)[0].upper()
        if bits == 8:
            run(["sox", "-D", source, "-b", "8", name + "8.WAV"], work)
            name += "8"
        else:
            shutil.copyfile(os.path.join(work, source), os.path.join(work, name + ".WAV"))
        run([os.path.join(bin_dir, "sonblok"), name + ".WAV", name + ".VOC"], work)
        run([os.path.join(bin_dir, "sonriff"), name + ".VOC", out.upper(), switches[rate]],
            work, 128)
        os.rename(os.path.join(work, out.upper()), os.path.join(work, out))
    return convert


def programs(bin_dir):
    """(key, column heading, conversion) of every program measured, sonconv's first."""
    return [
        ("sonconv", "sonconv", sonconv(bin_dir, False)),
        ("sonconv-dither", "sonconv --dither", sonconv(bin_dir, True)),
        ("sox-D", "sox -D", sox(False)),
        ("sox", "sox", sox(True)),
        ("ffmpeg", "ffmpeg -ar", ffmpeg(False)),
        ("ffmpeg-soxr", "ffmpeg soxr", ffmpeg(True)),
        ("sonriff", "sonriff", sonriff(bin_dir)),
    ]


# Which SoX column bounds each sonconv column.
BOUNDED_BY = {"sonconv": "sox-D", "sonconv-dither": "sox"}


# --- Signals and spectra -------------------------------------------------------------------

def write_tone(path, rate, frequency):
    """A 16-bit mono WAVE file of a tone at LEVEL_DB dBFS, rounded to nearest."""
    t = np.arange(SECONDS * rate) / rate
    amplitude = 32768 * 10 ** (LEVEL_DB / 20)
    samples = np.round(amplitude * np.sin(2 * np.pi * frequency * t)).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def read_samples(path):
    """(rate, samples as floats of full scale 1) of a mono PCM WAVE file."""
    with wave.open(path, "rb") as source:
        rate, width, channels = source.getframerate(), source.getsampwidth(), source.getnchannels()
        raw = source.readframes(source.getnframes())
    if channels != 1 or width not in (1, 2):
        raise Failure("%s: %d channels of %d bytes" % (path, channels, width))
    if width == 1:
        return rate, (np.frombuffer(raw, dtype=np.uint8).astype(float) - 128) / 128
    return rate, np.frombuffer(raw, dtype="<i2").astype(float) / 32768


def blackman_harris(n):
    k = 2 * np.pi * np.arange(n) / n
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def power_spectrum(path, rate_expected):
    """The one-sided power spectrum of the middle second, scaled so that a full-scale sine's
    main lobe sums to 1, and the rate of the file."""
    rate, samples = read_samples(path)
    middle = samples[rate // 2:rate // 2 + rate]
    if len(middle) < rate:
        raise Failure("%s: %d frames, too short for the middle second" % (path, len(samples)))
    window = blackman_harris(rate)
    spectrum = np.abs(np.fft.rfft(middle * window)) ** 2
    # A sine of amplitude 1 puts (sum of w^2) * N / 4 into the main lobe of a one-sided FFT.
    return rate, spectrum * 4 / (rate * np.sum(window ** 2))


def lobe(spectrum, frequency):
    k = int(round(frequency))
    return spectrum[max(k - LOBE, 0):k + LOBE + 1]


def level_db(spectrum, frequency):
    """The level of the component at `frequency` where it stands out of the noise by
    STANDS_OUT dB or more, else the level of the noise in as many bins: a component under
    the noise cannot be told from it, and the noise in a few bins varies by several dB from
    one program or run to another, while its mean over the whole band does not."""
    bins = np.arange(LOBE + 1, len(spectrum) - 1)
    bins = bins[(np.abs(bins - frequency) > LOBE) & (np.abs(bins - TONE) > LOBE)]
    noise = np.mean(spectrum[bins]) * (2 * LOBE + 1)
    component = np.sum(lobe(spectrum, frequency))
    if component < noise * 10 ** (STANDS_OUT / 10):
        component = noise
    return 10 * math.log10(max(component, 1e-30))


def sinad_db(spectrum):
    """Tone power over everything else but DC; the tone is the strongest component (for a
    program that plays at another pitch, where it is heard)."""
    peak = int(np.argmax(spectrum[LOBE + 1:])) + LOBE + 1
    tone = np.sum(lobe(spectrum, peak))
    rest = np.sum(spectrum[LOBE + 1:]) - tone
    return 10 * math.log10(tone / max(rest, 1e-30)), peak


def folded(frequency, rate):
    """Where a component at `frequency` lands in the band 0 .. rate / 2 at `rate`."""
    return abs((frequency + rate / 2) % rate - rate / 2)


def probe_tone(source_rate, rate):
    """The frequency the second measure looks at, and the tone that goes in for it: upward
    the image of the 997 Hz tone, downward the alias of a tone midway between the two
    Nyquist frequencies."""
    if rate > source_rate:
        return folded(source_rate - TONE, rate), TONE
    between = round((source_rate / 2 + rate / 2) / 2)
    return folded(between, rate), between


# --- Measuring -----------------------------------------------------------------------------

def measure(bin_dir, work):
    """results[(source, rate, bits, key)] = (SINAD, image or alias level, heard Hz), and the
    spectra of the 16-bit tone results for the figure."""
    results = {}
    spectra = {}
    for source_rate, rate in PAIRS:
        tone_name = "t%d.wav" % source_rate
        write_tone(os.path.join(work, tone_name), source_rate, TONE)
        where, probe = probe_tone(source_rate, rate)
        probe_name = tone_name
        if probe != TONE:
            probe_name = "p%d_%d.wav" % (source_rate, probe)
            write_tone(os.path.join(work, probe_name), source_rate, probe)
        for bits in WIDTHS:
            for key, _, convert in programs(bin_dir):
                out = "%s_%d_%d_%d.wav" % (key.replace("-", "_"), source_rate, rate, bits)
                convert(work, tone_name, rate, bits, out)
                got, spectrum = power_spectrum(os.path.join(work, out), rate)
                if got != rate:
                    raise Failure("%s: %s wrote %d Hz, not %d Hz" % (out, key, got, rate))
                sinad, heard = sinad_db(spectrum)
                if probe_name != tone_name:
                    probe_out = "a" + out
                    convert(work, probe_name, rate, bits, probe_out)
                    _, probe_spectrum = power_spectrum(os.path.join(work, probe_out), rate)
                else:
                    probe_spectrum = spectrum
                results[(source_rate, rate, bits, key)] = (sinad, level_db(probe_spectrum, where),
                                                           heard)
                if bits == 16:
                    spectra[(source_rate, rate, key)] = (spectrum, probe_spectrum)
    return results, spectra


def check(results):
    """The rows where sonconv misses its bound, as text."""
    misses = []
    for source_rate, rate in PAIRS:
        for bits in WIDTHS:
            for ours, theirs in BOUNDED_BY.items():
                sinad, level, _ = results[(source_rate, rate, bits, ours)]
                peer_sinad, peer_level, _ = results[(source_rate, rate, bits, theirs)]
                row = "%d -> %d Hz, %d bits, %s against %s" % (source_rate, rate, bits, ours,
                                                               theirs)
                if sinad < peer_sinad - MARGIN:
                    misses.append("%s: SINAD %.1f dB < %.1f dB" % (row, sinad,
                                                                   peer_sinad - MARGIN))
                if level > peer_level + MARGIN:
                    misses.append("%s: image/alias %.1f dB > %.1f dB" % (row, level,
                                                                         peer_level + MARGIN))
    return misses


def table(results, headings):
    keys = [key for key, _ in headings]
    lines = ["| conversion | bits | measure | " + " | ".join(h for _, h in headings) + " |",
             "|---|---:|---|" + "---:|" * len(keys)]
    for source_rate, rate in PAIRS:
        second = "image" if rate > source_rate else "alias"
        where, probe = probe_tone(source_rate, rate)
        for bits in WIDTHS:
            row = [results[(source_rate, rate, bits, key)] for key in keys]
            sinads = []
            for sinad, _, heard in row:
                text = "%.1f" % sinad
                if abs(heard - TONE) > 2:
                    text += " (at %d Hz)" % heard
                sinads.append(text)
            lines.append("| %d → %d | %d | SINAD, dB | %s |" % (source_rate, rate, bits,
                                                                " | ".join(sinads)))
            what = ("%s at %d Hz, dBFS" % (second, where) if probe == TONE
                    else "alias of %d Hz at %d Hz, dBFS" % (probe, where))
            # A result with nothing at all in the band is digital silence: no level to show.
            lines.append("| | | %s | %s |" % (what, " | ".join(
                "%.1f" % level if level > -250 else "silent" for _, level, _ in row)))
    return "\n".join(lines) + "\n"


def draw(spectra, headings, path):
    """One panel a conversion: the spectrum of each program's 16-bit result, as the highest
    bin in every band of PEAK_BAND Hz, so that images and aliases stand out of the noise."""
    # Drawn in this order, so that sonconv lies on top.
    shown = [("sonriff", "C3"), ("ffmpeg", "C2"), ("sox", "C1"), ("sonconv", "C0")]
    names = dict(headings)
    figure, axes = plt.subplots(len(PAIRS), 1, figsize=(10, 2.6 * len(PAIRS)))
    for axis, (source_rate, rate) in zip(axes, PAIRS):
        where, probe = probe_tone(source_rate, rate)
        for key, colour in shown:
            tone_spectrum, probe_spectrum = spectra[(source_rate, rate, key)]
            spectrum = tone_spectrum if probe == TONE else probe_spectrum
            bands = len(spectrum) // PEAK_BAND
            peaks = spectrum[:bands * PEAK_BAND].reshape(bands, PEAK_BAND).max(axis=1)
            axis.plot((np.arange(bands) + 0.5) * PEAK_BAND,
                      10 * np.log10(np.maximum(peaks, 1e-16)), colour, linewidth=0.8,
                      label=names[key])
        axis.axvline(where, color="0.5", linestyle=":", linewidth=0.8)
        if probe == TONE:
            heading = "%d → %d Hz: the %d Hz tone; its image at %d Hz dotted" % (
                source_rate, rate, TONE, where)
        else:
            heading = "%d → %d Hz: a %d Hz tone, above the new Nyquist; its alias at %d Hz dotted" % (
                source_rate, rate, probe, where)
        axis.set_title(heading, fontsize=9)
        axis.set_xlim(0, rate / 2)
        axis.set_ylim(-160, 5)
        axis.set_ylabel("dBFS")
        axis.grid(True, linewidth=0.3)
    axes[0].legend(loc="upper right", fontsize=8, ncol=len(shown))
    axes[-1].set_xlabel("Hz (16-bit results; middle second, Blackman-Harris window, highest 1 Hz "
                        "bin in each %d Hz)" % PEAK_BAND)
    figure.tight_layout()
    figure.savefig(path, dpi=80)
    plt.close(figure)


def main(arguments):
    if len(arguments) not in (1, 2):
        sys.stderr.write("usage: /usr/bin/python3 docs/rate-quality.py BIN_DIR [OUT_DIR]\n")
        return 2
    bin_dir = os.path.abspath(arguments[0])
    out_dir = os.path.abspath(arguments[1] if len(arguments) == 2
                              else os.path.dirname(os.path.abspath(__file__)))
    for program in ("sox", "ffmpeg"):
        if shutil.which(program) is None:
            skip("%s is not installed" % program)
    for program in ("sonconv", "sonblok", "sonriff"):
        if not os.access(os.path.join(bin_dir, program), os.X_OK):
            sys.stderr.write("rate-quality.py: no program %s in %s\n" % (program, bin_dir))
            return 1
    os.makedirs(out_dir, exist_ok=True)
    headings = [(key, heading) for key, heading, _ in programs(bin_dir)]
    try:
        with tempfile.TemporaryDirectory(prefix="rate-quality.") as work:
            results, spectra = measure(bin_dir, work)
    except Failure as failure:
        sys.stderr.write("rate-quality.py: %s\n" % failure)
        return 1
    text = table(results, headings)
    with open(os.path.join(out_dir, "rate-quality.md"), "w") as out:
        out.write(text)
    draw(spectra, headings, os.path.join(out_dir, "rate-quality.png"))
    print(text, end="")
    misses = check(results)
    for miss in misses:
        print("rate-quality: MISSED: " + miss)
    if misses:
        return 1
    print("rate-quality: every sonconv row within %.1f dB of SoX's" % MARGIN)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
