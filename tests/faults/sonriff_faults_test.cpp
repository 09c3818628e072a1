// Fault runs of the VOC-to-WAVE converter: each conversion runs once clean and then with every
// write, every read and every other request of that run failed or cut short in turn, with the
// disk filled up at byte after byte, and with the source cut off after each read. A failed
// write of any kind (samples, silence, the pad byte, either header) is a full disk: error
// 1006, the WAVE file deleted, status 255. A failed read is error 3002 with status 1, and the
// WAVE file that stays is a valid one holding what was converted so far. The VOC file is never
// touched, and no WAVE file is left whose header counts bytes it lacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "sonriff/sonriff.h"
#include "tests/faults/fault_sweep.h"
#include "tools/fixtures.h"

namespace {

using faults::Bytes;
using faults::contains;
using faults::endsWith;
using storage::FaultKind;
using storage::Operation;

const std::string kDiskFull = "SONRIFF: error 1006 : Disk full.\n";
const std::string kTooLarge = "SONRIFF: error 1007 : WAVE file too large.\n";
const std::string kCorrupt =
    "\nSONRIFF: error 3002: Voice file corrupted, cannot proceed in conversion.\n";
const std::string kNotVoc = "SONRIFF: error 3000 : SND.VOC : Not a VOC file\n";
const std::string kSourceOpen = "SONRIFF: error 1000 : Fail to open SND.VOC\n";
const std::string kTargetOpen = "SONRIFF: error 1000 : Fail to open OUT.WAV\n";

/// How a fault behaves: a failure the system reports, or a short read that looks like the end
/// of the file (for a moment, or for good).
enum class Kind { Reported, Transient, CutOff };

struct Case {
    const char* name;
    faults::Conversion (*make)();
};

Bytes tone8(std::uint32_t rate, std::uint16_t channels, std::uint32_t bytes) {
    tools::SignalShape signal;
    signal.frequency = 440;
    Bytes samples = tools::pcmSamples(signal, rate, channels, 8, bytes / channels + 1);
    samples.resize(bytes);
    return samples;
}

faults::Conversion conversion(const std::vector<tools::VocBlock>& blocks,
                              std::vector<std::string> switches, std::uint16_t version = 0x0114) {
    faults::Conversion c;
    c.sourceName = "snd.voc";
    tools::VocFileLayout layout;
    layout.version = version;
    c.source = tools::makeVoc(blocks, layout);
    c.arguments = {"snd.voc", "out.wav"};
    c.arguments.insert(c.arguments.end(), switches.begin(), switches.end());
    return c;
}

faults::Conversion copyMono() {
    return conversion({tools::soundDataBlock(166, tone8(11025, 1, 60001))}, {}, 0x010A);
}

faults::Conversion copyStereoExtended() {
    return conversion(
        {tools::extendedBlock(59732, 1), tools::soundDataBlock(211, tone8(22050, 2, 30001)),
         tools::soundContinueBlock(tone8(22050, 2, 2001))},
        {"/r22", "/c2"}, 0x010A);
}

faults::Conversion dropSixteenBitStereo() {
    tools::SignalShape signal;
    signal.frequency = 1000;
    return conversion(
        {tools::newSoundDataBlock(44100, 16, 2, 4, tools::pcmSamples(signal, 44100, 2, 16, 10001))},
        {"/R22", "/C1"});
}

faults::Conversion interpolateMono() {
    return conversion({tools::soundDataBlock(131, tone8(8000, 1, 20001))}, {"/R44"});
}

faults::Conversion silenceExpanded() {
    return conversion(
        {tools::soundDataBlock(131, tone8(8000, 1, 3000)), tools::silenceBlock(303, 131),
         tools::soundDataBlock(131, tone8(8000, 1, 2001))},
        {"/SON"});
}

faults::Conversion loopPlayed() {
    return conversion({tools::textBlock("before"), tools::repeatStartBlock(2),
                       tools::soundDataBlock(166, tone8(11025, 1, 1501)), tools::markerBlock(1),
                       tools::textBlock("inside"), tools::silenceBlock(100, 131),
                       tools::repeatEndBlock(), tools::soundDataBlock(166, tone8(11025, 1, 999))},
                      {"/LON", "/C2"});
}

const Case kCases[] = {
    {"CopyMono", copyMono},
    {"CopyStereoExtended", copyStereoExtended},
    {"DropSixteenBitStereo", dropSixteenBitStereo},
    {"InterpolateMono", interpolateMono},
    {"SilenceExpanded", silenceExpanded},
    {"LoopPlayed", loopPlayed},
};

class SonriffFaults : public ::testing::TestWithParam<Case> {
  protected:
    static faults::FaultBench& bench() {
        return faults::sharedBench(GetParam().name, sonriff::sonriffMain, GetParam().make);
    }

    const Bytes& cleanWave() { return *bench().clean().target; }

    std::vector<std::uint64_t> requests(Operation operation) {
        return faults::requestsToFault(faults::countOf(bench().clean().run.counts, operation));
    }

    /// The checks every faulted run passes: a defined status, the VOC file untouched, no
    /// stray file, a deleted target after a failed write, and any WAVE file left a valid one
    /// (after a reported failure or a cut-off source, one that holds a prefix of the clean
    /// run's data; a success after a reported failure is the clean file itself).
    void checkCommon(const std::string& where, const faults::Outcome& got, Kind kind,
                     faults::ProblemLog& log) {
        const int status = got.run.status;
        const std::string& out = got.run.out;
        if (status != 0 && status != 1 && status != 128 && status != 255) {
            log.add(where, "exit status " + std::to_string(status) + " in single-file mode");
        }
        if (!got.sourceUnchanged) {
            log.add(where, "the VOC file was changed or removed");
        }
        if (!got.strayFiles.empty()) {
            log.add(where, "a stray file " + got.strayFiles.front());
        }
        if (status == 255) {
            if (got.target) {
                log.add(where, "status 255 and the WAVE file was not deleted");
            }
            if (!contains(out, kDiskFull) && !contains(out, kTooLarge)) {
                log.add(where, "status 255 without error 1006: \"" + out + "\"");
            }
            return;
        }
        if (status == 0) {
            if (got.target) {
                log.add(where, "status 0 (not converted) with a WAVE file left");
            }
            return;
        }
        if (status == 1 && !endsWith(out, kCorrupt)) {
            log.add(where, "status 1 without error 3002 at the end: \"" + out + "\"");
        }
        if (!got.target) {
            if (status == 128) {
                log.add(where, "status 128 without a WAVE file");
            }
            return;
        }
        const std::string mismatch = faults::waveHeaderMismatch(*got.target);
        if (!mismatch.empty()) {
            log.add(where, "a WAVE file left with " + mismatch);
            return;
        }
        if (status == 128 && kind == Kind::Reported && *got.target != cleanWave()) {
            log.add(where,
                    "a reported failure ignored: status 128 with a WAVE file other than "
                    "the clean one");
        }
        if (kind != Kind::Transient &&
            !faults::isPrefix(faults::waveData(*got.target), faults::waveData(cleanWave()))) {
            log.add(where, "the WAVE data left are not those of the clean run");
        }
    }
};

TEST_P(SonriffFaults, CleanRunIsComplete) {
    const faults::Outcome& clean = bench().clean();
    ASSERT_EQ(clean.run.status, 128) << clean.run.out;
    ASSERT_TRUE(clean.target.has_value());
    EXPECT_EQ(faults::waveHeaderMismatch(*clean.target), "");
    EXPECT_GT(faults::waveData(*clean.target).size(), 1000u);
}

TEST_P(SonriffFaults, EveryWriteFailedOrShort) {
    faults::ProblemLog log;
    for (const FaultKind kind : {FaultKind::Fail, FaultKind::Short}) {
        faults::sweepRequests(
            bench(), Operation::Write, kind, requests(Operation::Write),
            [&](const std::string& where, std::uint64_t, const faults::Outcome& got) {
                checkCommon(where, got, Kind::Reported, log);
                if (got.run.status != 255 || !contains(got.run.out, kDiskFull)) {
                    log.add(where, "status " + std::to_string(got.run.status) +
                                       " without \"Disk full.\": \"" + got.run.out + "\"");
                }
            });
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonriffFaults, EveryReadFailed) {
    faults::ProblemLog log;
    faults::sweepRequests(
        bench(), Operation::Read, FaultKind::Fail, requests(Operation::Read),
        [&](const std::string& where, std::uint64_t nth, const faults::Outcome& got) {
            checkCommon(where, got, Kind::Reported, log);
            const bool corrupt = got.run.status == 1 && endsWith(got.run.out, kCorrupt);
            if (nth == 1) {
                // The VOC header: before the WAVE file is created.
                const bool notVoc = got.run.status == 0 && endsWith(got.run.out, kNotVoc);
                if ((!corrupt && !notVoc) || got.target) {
                    log.add(where, "a failed header read: \"" + got.run.out + "\"");
                }
            } else if (!corrupt || !got.target) {
                log.add(where, "status " + std::to_string(got.run.status) + ", " +
                                   (got.target ? "" : "no WAVE file kept, ") + "output \"" +
                                   got.run.out + "\"");
            }
        });
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonriffFaults, EveryReadShortOrCutOff) {
    faults::ProblemLog log;
    faults::sweepRequests(bench(), Operation::Read, FaultKind::Short, requests(Operation::Read),
                          [&](const std::string& where, std::uint64_t, const faults::Outcome& got) {
                              checkCommon(where, got, Kind::Transient, log);
                          });
    faults::sweepSourceEnds(
        bench(), requests(Operation::Read),
        [&](const std::string& where, std::uint64_t, const faults::Outcome& got) {
            checkCommon(where, got, Kind::CutOff, log);
        });
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonriffFaults, DiskFullAtEveryByte) {
    // The header is written twice: first provisional, then final over it.
    const std::uint64_t total = cleanWave().size() + 46;
    faults::ProblemLog log;
    for (const bool gather : {true, false}) {
        // Every byte of small files; of larger ones about 150, and those around the headers.
        faults::sweepDiskFull(
            bench(), faults::requestsToFault(total, {46, 47, 92}, 600, total / 150 + 1), total,
            gather,
            [&](const std::string& where, std::uint64_t, const faults::Outcome& got) {
                checkCommon(where, got, Kind::Reported, log);
                if (got.run.status != 255 || !contains(got.run.out, kDiskFull)) {
                    log.add(where, "status " + std::to_string(got.run.status) + ", output \"" +
                                       got.run.out + "\"");
                }
            },
            log);
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonriffFaults, OtherRequestsFailed) {
    faults::ProblemLog log;
    const storage::RequestCounts& counts = bench().clean().run.counts;
    bool seekReported = false;
    bool closeReported = false;
    for (const Operation operation : {Operation::Open, Operation::Seek, Operation::Close}) {
        std::vector<std::uint64_t> all(faults::countOf(counts, operation));
        std::iota(all.begin(), all.end(), 1);
        faults::sweepRequests(
            bench(), operation, FaultKind::Fail, all,
            [&](const std::string& where, std::uint64_t nth, const faults::Outcome& got) {
                checkCommon(where, got, Kind::Reported, log);
                if (operation == Operation::Open) {
                    const std::string& expected = nth == 1 ? kSourceOpen : kTargetOpen;
                    if (got.run.status != 0 || !endsWith(got.run.out, expected)) {
                        log.add(where, "wanted \"" + expected + "\", got \"" + got.run.out + "\"");
                    }
                }
                seekReported =
                    seekReported || (operation == Operation::Seek && got.run.status == 255);
                closeReported =
                    closeReported || (operation == Operation::Close && got.run.status == 255);
            });
    }
    // Moving back to rewrite the header, and closing the WAVE file, are checked.
    if (!seekReported) {
        log.add("seeks", "no failed seek made the conversion fail");
    }
    if (!closeReported) {
        log.add("closes", "no failed close of the WAVE file made the conversion fail");
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Conversions, SonriffFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                             return std::string(case_info.param.name);
                         });

}  // namespace
