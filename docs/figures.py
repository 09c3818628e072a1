#!/usr/bin/python3
"""Draws the user guide's figures from the real programs.

    /usr/bin/python3 docs/figures.py BIN_DIR [OUT_DIR]

BIN_DIR holds sonblok, sonriff and songen (a build's bin/ directory); OUT_DIR (default: the
directory of this script) receives

  reduction-response.png  the frequency response of `sonblok /8`, measured on a logarithmic
                          sweep, beside the designed response of its 31-tap half-band filter;
  rate-families.png       the spectrum of a tone after each of sonriff's rate families.

The script also checks what it measures (the passband and stopband of the reduction, the
tone's frequency and the length of every sonriff result) and exits non-zero when a result is
off, so a run that draws the figures is also a test of the programs.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import time


def import_plotting():
    """numpy and pyplot, or a clear message and exit status 2 when either is missing."""
    missing = []
    try:
        import numpy
    except ImportError:
        missing.append(("numpy", "python3-numpy"))
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot
    except ImportError:
        missing.append(("matplotlib", "python3-matplotlib"))
    if missing:
        names = ", ".join(module for module, _ in missing)
        packages = " ".join(package for _, package in missing)
        sys.stderr.write(
            "figures.py: missing Python module(s): %s (interpreter %s)\n"
            "  install them with:  apt-get install %s\n"
            "  and run the script with Debian's own /usr/bin/python3.\n"
            % (names, sys.executable, packages))
        sys.exit(2)
    return numpy, matplotlib.pyplot


np, plt = import_plotting()

SWEEP_RATE = 44100
SWEEP_SECONDS = 30
SWEEP_START = 20.0
SWEEP_END = 22000.0
TONE = 997.0  # Hz: a prime, so no sample pattern repeats within a short period
HIGH_TONE = 7000.0  # Hz: above the Nyquist frequency of 11025 Hz, for the rate reductions
TONE_SECONDS = 3

# Weights of the reduction's half-band filter in units of 1/4096, outermost tap first, the
# centre tap last; the 31 taps are symmetric about the centre.
HALF_BAND_TABLE = [-9, 0, 19, 0, -39, 0, 71, 0, -122, 0, 211, 0, -403, 0, 1293, 2048]

# One source and one target rate for each of sonriff's ways of changing the rate.
RATE_FAMILIES = [
    ("copy", 11025, "/R11"),
    ("insert", 8000, "/R11"),
    ("interpolate", 8000, "/R44"),
    ("drop", 22050, "/R11"),
    ("thin", 44100, "/R11"),
]
TARGET_RATES = {"/R11": 11025, "/R22": 22050, "/R44": 44100}


class Failure(Exception):
    pass


def run(command, cwd, expected_status):
    """Runs a program with no input; a status other than the expected one is a failure."""
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != expected_status:
        raise Failure("%s ended with status %d (expected %d)\n--- stdout\n%s--- stderr\n%s"
                      % (" ".join(command), result.returncode, expected_status,
                         result.stdout.decode(errors="replace"),
                         result.stderr.decode(errors="replace")))
    return result


# --- Files -------------------------------------------------------------------------------

def read_wave(path):
    """(rate, channels, bits, samples as floats in -1..1, interleaved) of a PCM WAVE file."""
    data = open(path, "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("%s is not a RIFF WAVE file" % path)
    position = 12
    fmt = None
    samples = None
    while position + 8 <= len(data):
        tag = data[position:position + 4]
        size = struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if tag == b"fmt " and fmt is None:
            fmt = struct.unpack_from("<HHIIHH", body, 0)
        elif tag == b"data" and samples is None:
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise Failure("%s has no format or no data chunk" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag != 1 or bits not in (8, 16):
        raise Failure("%s is not 8-bit or 16-bit PCM" % path)
    return rate, channels, bits, pcm_to_float(samples, bits)


def pcm_to_float(raw, bits):
    if bits == 8:
        return (np.frombuffer(raw, dtype=np.uint8).astype(float) - 128.0) / 128.0
    raw = raw[:len(raw) & ~1]
    return np.frombuffer(raw, dtype="<i2").astype(float) / 32768.0


def read_voc(path):
    """(rate, channels, bits, samples as floats) of the PCM sound blocks of a VOC file."""
    data = open(path, "rb").read()
    version, check = struct.unpack_from("<HH", data, 22)
    if (version + check) & 0xFFFF != 0x1233:
        raise Failure("%s is not a VOC file" % path)
    position = 26
    rate = channels = bits = None
    pieces = []
    while position < len(data) and data[position] != 0:
        kind = data[position]
        length = int.from_bytes(data[position + 1:position + 4], "little")
        body = data[position + 4:position + 4 + length]
        if kind == 9:
            rate, bits, channels, codec = struct.unpack_from("<IBBH", body, 0)
            if codec not in (0, 4):
                raise Failure("%s holds codec %d, not PCM" % (path, codec))
            pieces.append(body[12:])
        elif kind == 1:
            if rate is None:
                rate, bits, channels = 1000000 // (256 - body[0]), 8, 1
            pieces.append(body[2:])
        elif kind == 2:
            pieces.append(body)
        position += 4 + length
    if rate is None:
        raise Failure("%s holds no sound block" % path)
    return rate, channels, bits, pcm_to_float(b"".join(pieces), bits)


def songen(bin_dir, cwd, arguments):
    run([os.path.join(bin_dir, "songen")] + arguments, cwd, 0)


# --- Spectra -----------------------------------------------------------------------------

def band_power(segment, rate, centre, width):
    """Mean power of the part of `segment` within centre +- width Hz (Hann window)."""
    window = np.hanning(len(segment))
    # The mean goes first: 8-bit samples made by truncation sit half a step below zero.
    spectrum = np.fft.rfft((segment - np.mean(segment)) * window)
    frequencies = np.fft.rfftfreq(len(segment), 1.0 / rate)
    band = np.abs(frequencies - centre) <= width
    return 2.0 * np.sum(np.abs(spectrum[band]) ** 2) / (len(segment) * np.sum(window ** 2))


def peak_frequency(segment, rate):
    """The frequency of the strongest component, refined between bins."""
    window = np.hanning(len(segment))
    magnitude = np.abs(np.fft.rfft(segment * window))
    magnitude[0] = 0.0
    k = int(np.argmax(magnitude[1:-1])) + 1
    a, b, c = np.log(magnitude[k - 1:k + 2] + 1e-30)
    offset = 0.5 * (a - c) / (a - 2.0 * b + c) if a - 2.0 * b + c != 0 else 0.0
    return (k + offset) * rate / len(segment)


def averaged_spectrum(samples, rate, size=4096):
    """Frequencies and level in dB relative to a full-scale sine (Hann, 50 % overlap)."""
    window = np.hanning(size)
    gain = np.sum(window) / 2.0
    segments = [samples[start:start + size]
                for start in range(0, len(samples) - size + 1, size // 2)]
    power = np.mean([np.abs(np.fft.rfft(s * window)) ** 2 for s in segments], axis=0)
    level = 10.0 * np.log10(np.maximum(power, 1e-20) / gain ** 2)
    return np.fft.rfftfreq(size, 1.0 / rate), level


def designed_response(frequencies, rate):
    weights = np.array(HALF_BAND_TABLE[:15] + [2048] + HALF_BAND_TABLE[14::-1]) / 4096.0
    taps = np.arange(-15, 16)
    response = np.abs(np.exp(-2j * np.pi * np.outer(frequencies, taps) / rate) @ weights)
    return 20.0 * np.log10(np.maximum(response, 1e-9))


# --- Figure 1: the reduction -------------------------------------------------------------

def measure_reduction(bin_dir, work):
    """Measured gain (dB) of `sonblok /8` against the sweep's instantaneous frequency."""
    songen(bin_dir, work, ["wave", "SWEEP.WAV", "--rate", str(SWEEP_RATE), "--channels", "1",
                           "--bits", "16", "--signal", "sweep", "--freq", str(SWEEP_START),
                           "--freq2", str(SWEEP_END), "--seconds", str(SWEEP_SECONDS)])
    run([os.path.join(bin_dir, "sonblok"), "SWEEP.WAV", "/8"], work, 0)
    in_rate, _, _, source = read_wave(os.path.join(work, "SWEEP.WAV"))
    out_rate, channels, bits, reduced = read_voc(os.path.join(work, "SWEEP.VOC"))
    if (out_rate, channels, bits) != (in_rate // 2, 1, 8):
        raise Failure("SWEEP.VOC holds %d Hz, %d channel(s), %d bits; expected %d Hz mono 8-bit"
                      % (out_rate, channels, bits, in_rate // 2))
    if len(reduced) != len(source) // 2:
        raise Failure("SWEEP.VOC holds %d samples for %d source samples"
                      % (len(reduced), len(source)))

    size = 2048          # input samples per measurement: 46 ms
    lag = 8              # output samples: the filter lags by 15 input samples
    frequencies, gains = [], []
    for start in range(size, len(source) - 2 * size, size // 2):
        segment_in = source[start:start + size]
        segment_out = reduced[start // 2 + lag:start // 2 + lag + size // 2]
        f = peak_frequency(segment_in, in_rate)
        # Above the output's Nyquist frequency the tone comes out folded back.
        f_out = f if f <= out_rate / 2 else in_rate / 2 - f
        width = 0.03 * f + 40.0  # the sweep moves by about 1.5 % within one measurement
        p_in = band_power(segment_in, in_rate, f, width)
        p_out = band_power(segment_out, out_rate, f_out, width)
        frequencies.append(f)
        gains.append(10.0 * math.log10(max(p_out, 1e-20) / p_in))
    return np.array(frequencies), np.array(gains)


def check_reduction(frequencies, gains):
    design = designed_response(frequencies, SWEEP_RATE)
    passband = (frequencies >= 100) & (frequencies <= 9000)
    stopband = (frequencies >= 13500) & (frequencies <= 21000)
    worst_pass = float(np.max(np.abs(gains[passband] - design[passband])))
    worst_stop = float(np.max(gains[stopband]))
    print("reduction: passband 100-9000 Hz within %.2f dB of the design; "
          "stopband 13.5-21 kHz at most %.1f dB" % (worst_pass, worst_stop))
    if worst_pass > 1.0:
        raise Failure("the measured passband departs from the design by %.2f dB" % worst_pass)
    if worst_stop > -30.0:
        raise Failure("the measured stopband reaches %.1f dB" % worst_stop)


def draw_reduction(frequencies, gains, path):
    grid = np.linspace(0.0, SWEEP_RATE / 2, 2000)
    design = designed_response(grid, SWEEP_RATE)
    figure, (full, detail) = plt.subplots(2, 1, figsize=(9, 7.5), height_ratios=[3, 2])
    for axes in (full, detail):
        axes.plot(grid / 1000, design, color="tab:blue", linewidth=1.5,
                  label="designed: 31-tap half-band filter (weights / 4096)")
        axes.plot(frequencies / 1000, gains, ".", color="tab:red", markersize=2.5,
                  label="measured: sonblok /8 on a 16-bit sweep, 8-bit VOC decoded")
        axes.axvline(SWEEP_RATE / 4000, color="gray", linestyle="--", linewidth=1)
        axes.grid(True, alpha=0.3)
        axes.set_xlabel("input frequency (kHz)")
        axes.set_ylabel("gain (dB)")
    full.set_xlim(0, SWEEP_RATE / 2000)
    full.set_ylim(-90, 6)
    full.text(SWEEP_RATE / 4000 + 0.2, 0, "new Nyquist frequency\n11.025 kHz", va="top",
              color="gray")
    full.text(16.5, -30, "above 11.025 kHz the tone\ncomes out folded back", color="dimgray")
    full.text(13.6, -44, "floor: the noise of the 8-bit samples", color="tab:red", fontsize="small")
    full.set_title("sonblok /8: 16-bit 44100 Hz to 8-bit 22050 Hz, frequency response")
    full.legend(loc="lower left")
    detail.set_xlim(0, 12.5)
    detail.set_ylim(-10, 1.5)
    detail.set_title("passband and transition band")
    figure.tight_layout()
    figure.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(figure)


# --- Figure 2: sonriff's rate families ---------------------------------------------------

def folded(frequency, rate):
    """Where a component at `frequency` lands in the band 0 .. rate / 2 of samples at `rate`."""
    return abs((frequency + rate / 2) % rate - rate / 2)


def convert_tone(bin_dir, work, name, frequency, source_rate, switch):
    """The samples of the WAVE file that sonriff makes from a tone VOC file."""
    target_rate = TARGET_RATES[switch]
    voc = "T%s%d.VOC" % (name.upper(), frequency)
    wav = "R%s%d.WAV" % (name.upper(), frequency)
    # One NewSoundData block of 8-bit mono PCM at exactly the source rate.
    songen(bin_dir, work, ["voc", voc, "--signal", "tone", "--freq", str(frequency),
                           "new:%d:8:1:0:%d" % (source_rate, source_rate * TONE_SECONDS)])
    run([os.path.join(bin_dir, "sonriff"), voc, wav, switch], work, 128)
    rate, channels, bits, samples = read_wave(os.path.join(work, wav))
    if (rate, channels, bits) != (target_rate, 1, 8):
        raise Failure("%s holds %d Hz, %d channel(s), %d bits" % (wav, rate, channels, bits))
    expected = TONE_SECONDS * target_rate
    if abs(len(samples) - expected) > 0.01 * expected:
        raise Failure("%s: %d samples where %d were expected" % (wav, len(samples), expected))
    # Without a filter a tone comes out where the target rate folds it.
    heard = peak_frequency(samples[:8192], rate)
    where = folded(frequency, target_rate)
    print("%-11s %5d -> %5d Hz: %6d samples (%6d expected), %.0f Hz tone at %.1f Hz"
          % (name, source_rate, target_rate, len(samples), expected, frequency, heard))
    if abs(heard - where) > 0.01 * where:
        raise Failure("%s: the %.0f Hz tone came out at %.1f Hz, not at %.1f Hz"
                      % (wav, frequency, heard, where))
    return samples


def convert_tones(bin_dir, work):
    """For each family: (name, source rate, target rate, samples of the 997 Hz tone, samples
    of the 7000 Hz tone or None)."""
    results = []
    for name, source_rate, switch in RATE_FAMILIES:
        tone = convert_tone(bin_dir, work, name, TONE, source_rate, switch)
        high = None
        if TARGET_RATES[switch] < source_rate:
            high = convert_tone(bin_dir, work, name, HIGH_TONE, source_rate, switch)
        results.append((name, source_rate, TARGET_RATES[switch], tone, high))
    return results


def draw_families(results, path):
    figure, axes_list = plt.subplots(len(results), 1, figsize=(9, 12.5))
    for axes, (name, source_rate, target_rate, tone, high) in zip(axes_list, results):
        frequencies, level = averaged_spectrum(tone, target_rate)
        axes.plot(frequencies / 1000, level, color="tab:blue", linewidth=0.8,
                  label="%.0f Hz tone" % TONE)
        if high is not None:
            frequencies, level = averaged_spectrum(high, target_rate)
            axes.plot(frequencies / 1000, level, color="tab:green", linewidth=0.8,
                      label="%.0f Hz tone: comes out at %.0f Hz"
                      % (HIGH_TONE, folded(HIGH_TONE, target_rate)))
        if source_rate < target_rate:
            # The images of the tone around multiples of the source rate, which nothing
            # removes, folded into the band of the target rate.
            images = sorted({round(folded(k * source_rate + sign * TONE, target_rate))
                             for k in range(1, 2 * target_rate // source_rate + 2)
                             for sign in (-1, 1)})
            for i, image in enumerate(images):
                axes.axvline(image / 1000, color="tab:orange", linestyle=":", linewidth=1.2,
                             label="images at k \u00d7 %d \u00b1 %.0f Hz, folded into the band"
                             % (source_rate, TONE) if i == 0 else None)
        axes.set_xlim(0, target_rate / 2000)
        axes.set_ylim(-110, 5)
        axes.grid(True, alpha=0.3)
        axes.set_ylabel("level (dB)")
        axes.set_title("%s: %d Hz to %d Hz" % (name, source_rate, target_rate), loc="left")
        axes.legend(loc="lower right", fontsize="small", framealpha=0.9)
    axes_list[-1].set_xlabel("frequency (kHz)")
    figure.suptitle("sonriff: 8-bit tones through each way of changing the rate\n"
                    "(spectra of the WAVE files, level relative to a full-scale sine)")
    figure.tight_layout()
    figure.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(figure)


def main(arguments):
    if len(arguments) not in (1, 2):
        sys.stderr.write("usage: /usr/bin/python3 docs/figures.py BIN_DIR [OUT_DIR]\n")
        return 2
    bin_dir = os.path.abspath(arguments[0])
    out_dir = os.path.abspath(arguments[1] if len(arguments) == 2
                              else os.path.dirname(os.path.abspath(__file__)))
    for program in ("sonblok", "sonriff", "songen"):
        if not os.access(os.path.join(bin_dir, program), os.X_OK):
            sys.stderr.write("figures.py: no program %s in %s\n" % (program, bin_dir))
            return 1
    os.makedirs(out_dir, exist_ok=True)
    try:
        with tempfile.TemporaryDirectory(prefix="figures.") as work:
            started = time.monotonic()
            frequencies, gains = measure_reduction(bin_dir, work)
            check_reduction(frequencies, gains)
            path = os.path.join(out_dir, "reduction-response.png")
            draw_reduction(frequencies, gains, path)
            print("wrote %s (%.1f s)" % (path, time.monotonic() - started))

            started = time.monotonic()
            results = convert_tones(bin_dir, work)
            path = os.path.join(out_dir, "rate-families.png")
            draw_families(results, path)
            print("wrote %s (%.1f s)" % (path, time.monotonic() - started))
    except Failure as failure:
        sys.stderr.write("figures.py: %s\n" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
