// Fault runs of the WAVE-to-VOC converter: each conversion runs once clean and then with every
// write, every read and every other request of that run failed or cut short in turn, with the
// disk filled up at byte after byte, and with the source cut off after each read. Each run
// must end with the message and status its failure calls for, leave the WAVE file as it was,
// and leave no VOC file that claims bytes it does not hold: a VOC file stays only complete,
// empty (a header error), or as far as it was written (a write error, a full disk, a failed
// read), and then it is a prefix of the clean run's file.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "sonblok/sonblok.h"
#include "tests/faults/fault_sweep.h"
#include "tools/fixtures.h"

namespace {

using faults::Bytes;
using faults::contains;
using faults::endsWith;
using storage::FaultKind;
using storage::Operation;

const std::string kWriteError = "Error writing file OUT.VOC.\n";
const std::string kDiskFull = "\nSONBLOK: error 1010: No space left on device.\n";
const std::string kReadError = "\nSONBLOK: error 1003: Error reading file SRC.WAV.\n";
const std::string kOpenError = "\nSONBLOK: error 1000: Error opening file SRC.WAV.\n";
const std::string kCorrupt =
    "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n";
const std::string kNoMemory = "\nSONBLOK: error 2000: Error allocating memory.\n";
const std::string kReductionWriteError = "write file error\n\nError occurred in conversion.\n";
const std::string kReductionDiskFull = "insufficient disk space\n\nError occurred in conversion.\n";
const std::string kReductionNoMemory = "memory not enough\n";

struct Case {
    const char* name;
    faults::Conversion (*make)();
    bool reduced;                // the samples go through the 16-to-8-bit reduction
    std::uint64_t headerWrites;  // writes of the file header and block headers before the samples
    bool sampled;                // a long run: fault a sample of its requests
};

faults::Conversion conversion(const tools::WaveFileLayout& layout, const Bytes& data,
                              std::vector<std::string> switches) {
    faults::Conversion c;
    c.sourceName = "src.wav";
    c.source = tools::makeWave(layout, data);
    c.arguments = {"src.wav", "out.voc"};
    c.arguments.insert(c.arguments.end(), switches.begin(), switches.end());
    return c;
}

tools::SignalShape tone(double frequency) {
    tools::SignalShape signal;
    signal.frequency = frequency;
    return signal;
}

faults::Conversion copyNewLayout() {
    tools::WaveFileLayout layout;
    layout.rate = 22050;
    layout.chunksBeforeData = {tools::listChunk()};
    return conversion(layout, tools::pcmSamples(tone(440), 22050, 1, 8, 5003), {});
}

faults::Conversion copyOldLayoutStereo() {
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.rate = 22050;
    return conversion(layout, tools::pcmSamples(tone(330), 22050, 2, 8, 2100), {"/o"});
}

faults::Conversion copySixteenBit() {
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    layout.bitsPerSample = 16;
    layout.extraSizeField = true;
    return conversion(layout, tools::pcmSamples(tone(1000), 44100, 2, 16, 1500), {});
}

faults::Conversion copyAlaw() {
    tools::WaveFileLayout layout;
    layout.formatTag = 6;
    layout.rate = 8000;
    layout.chunksBeforeData = {tools::factChunk(3001)};
    return conversion(layout, tools::codedSamples(tone(600), 8000, 1, 6, 8, 3001), {});
}

faults::Conversion reduceStereo() {
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    layout.bitsPerSample = 16;
    return conversion(layout, tools::pcmSamples(tone(500), 44100, 2, 16, 30001), {"/8"});
}

faults::Conversion reduceOldLayoutMono() {
    tools::WaveFileLayout layout;
    layout.rate = 22050;
    layout.bitsPerSample = 16;
    layout.chunksBeforeData = {tools::listChunk()};
    return conversion(layout, tools::pcmSamples(tone(700), 22050, 1, 16, 30000), {"/o"});
}

// More than one NewSoundData block can carry: two blocks.
constexpr std::uint32_t kSplitPortion = 16'777'203;
faults::Conversion copySplit() {
    tools::WaveFileLayout layout;
    layout.rate = 11025;
    // A cheap pattern that never repeats at the block boundary's period, made directly since
    // generating 16 MiB of signal is slow in the sanitizer build.
    Bytes data(kSplitPortion + 2500);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return conversion(layout, data, {});
}

const Case kCases[] = {
    {"CopyNewLayout", copyNewLayout, false, 2, false},
    {"CopyOldLayoutStereo", copyOldLayoutStereo, false, 3, false},
    {"CopySixteenBit", copySixteenBit, false, 2, false},
    {"CopyAlaw", copyAlaw, false, 2, false},
    {"ReduceStereo", reduceStereo, true, 2, false},
    {"ReduceOldLayoutMono", reduceOldLayoutMono, true, 2, false},
    {"CopySplit", copySplit, false, 2, true},
};

class SonblokFaults : public ::testing::TestWithParam<Case> {
  protected:
    /// One bench per case for the whole program: the split case's clean run is costly.
    static faults::FaultBench& bench() {
        return faults::sharedBench(GetParam().name, sonblok::sonblokMain, GetParam().make);
    }

    const Bytes& cleanVoc() { return *bench().clean().target; }

    /// Every request of a short run. Of the split file's long run, only those where its first
    /// portion ends and its second begins (and the first and last), so that the sanitizer
    /// build stays quick.
    std::vector<std::uint64_t> requests(Operation operation) {
        const std::uint64_t total = faults::countOf(bench().clean().run.counts, operation);
        if (!GetParam().sampled) {
            return faults::requestsToFault(total);
        }
        if (operation == Operation::Write) {
            // The first portion's last transfer, the second block header, the next transfer.
            const std::uint64_t header =
                GetParam().headerWrites + (kSplitPortion + 1023) / 1024 + 1;
            return {header - 1, header, header + 1};
        }
        return {total - 2};  // the first read of the second portion
    }

    /// Whether write `nth` is one of the reduction's own writes (not a header or Terminator).
    bool isReductionWrite(std::uint64_t nth) {
        const std::uint64_t total = bench().clean().run.counts.writes;
        return GetParam().reduced && nth > GetParam().headerWrites && nth < total;
    }

    /// The checks every faulted run passes: a defined status, the source untouched, no stray
    /// file, a success that is the clean result, and a VOC file after a failure that is at
    /// most as far as it was written.
    void checkCommon(const std::string& where, const faults::Outcome& got, bool transient,
                     faults::ProblemLog& log) {
        const int status = got.run.status;
        if (status != 0 && status != 1 && status != 255) {
            log.add(where, "exit status " + std::to_string(status));
        }
        if (!got.sourceUnchanged) {
            log.add(where, "the WAVE file was changed or removed");
        }
        if (!got.strayFiles.empty()) {
            log.add(where, "a stray file " + got.strayFiles.front());
        }
        if (status == 0) {
            if (!got.target) {
                log.add(where, "status 0 without a VOC file");
            } else if (*got.target != cleanVoc()) {
                // Reduced data that end early are filled with silence, and a file that ends
                // before its data chunk has no data: the file is then complete but not the
                // clean one. Anything else that succeeds is the clean file.
                const std::string claim = faults::vocClaimsMissingBytes(*got.target, true);
                if (!transient || !claim.empty()) {
                    log.add(where, "status 0 with a VOC file other than the clean one" +
                                       (claim.empty() ? std::string() : ": " + claim));
                }
            }
            return;
        }
        if (got.target && !faults::isPrefix(*got.target, cleanVoc())) {
            log.add(where, "a VOC file left that is not as far as written: " +
                               faults::vocClaimsMissingBytes(*got.target));
        }
        if (transient && got.target && contains(got.run.out, kCorrupt)) {
            log.add(where, "error 3002 for data cut off, and the VOC file was not deleted");
        }
    }
};

TEST_P(SonblokFaults, CleanRunIsComplete) {
    const faults::Outcome& clean = bench().clean();
    ASSERT_EQ(clean.run.status, 0) << clean.run.out;
    ASSERT_TRUE(clean.target.has_value());
    EXPECT_EQ(faults::vocClaimsMissingBytes(*clean.target, true), "");
    EXPECT_GT(clean.run.counts.writes, GetParam().headerWrites + 1);
}

TEST_P(SonblokFaults, EveryWriteFailedOrShort) {
    faults::ProblemLog log;
    for (const FaultKind kind : {FaultKind::Fail, FaultKind::Short}) {
        faults::sweepRequests(
            bench(), Operation::Write, kind, requests(Operation::Write),
            [&](const std::string& where, std::uint64_t nth, const faults::Outcome& got) {
                checkCommon(where, got, false, log);
                const bool inReduction = isReductionWrite(nth);
                const std::string& expected =
                    kind == FaultKind::Fail ? (inReduction ? kReductionWriteError : kWriteError)
                                            : (inReduction ? kReductionDiskFull : kDiskFull);
                if (got.run.status != 1 || !endsWith(got.run.out, expected)) {
                    const std::string& out = got.run.out;
                    log.add(where, "status " + std::to_string(got.run.status) +
                                       ", output ending \"" +
                                       out.substr(out.size() > 120 ? out.size() - 120 : 0) +
                                       "\", wanted \"" + expected + "\"");
                }
                if (!got.target) {
                    log.add(where, "the VOC file written so far was deleted");
                }
            });
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonblokFaults, EveryReadFailed) {
    faults::ProblemLog log;
    faults::sweepRequests(
        bench(), Operation::Read, FaultKind::Fail, requests(Operation::Read),
        [&](const std::string& where, std::uint64_t, const faults::Outcome& got) {
            checkCommon(where, got, false, log);
            // The header reader reports error 1003 before the writer has written anything; a
            // failed read inside the reduction is error 3002, the VOC file left as written.
            const bool headerRead = got.target && got.target->empty();
            const std::string& expected = GetParam().reduced && !headerRead ? kCorrupt : kReadError;
            if (got.run.status != 1 || !endsWith(got.run.out, expected)) {
                log.add(where, "status " + std::to_string(got.run.status) + ", wanted \"" +
                                   expected + "\" at the end of \"" + got.run.out + "\"");
            }
            if (!got.target) {
                log.add(where, "the VOC file was deleted after a failed read");
            }
        });
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonblokFaults, EveryReadShortOrCutOff) {
    faults::ProblemLog log;
    const faults::RunCheck transient = [&](const std::string& where, std::uint64_t,
                                           const faults::Outcome& got) {
        checkCommon(where, got, true, log);
    };
    faults::sweepRequests(bench(), Operation::Read, FaultKind::Short, requests(Operation::Read),
                          transient);
    faults::sweepSourceEnds(bench(), requests(Operation::Read), transient);
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonblokFaults, DiskFullAtEveryByte) {
    const std::uint64_t total = cleanVoc().size();
    faults::ProblemLog log;
    for (const bool gather : {true, false}) {
        // Every byte of small files; of larger ones about 150, and those around the headers
        // (for the split file, only around the start of its second block).
        const std::uint64_t secondBlock = 26 + 16 + kSplitPortion;
        const std::vector<std::uint64_t> limits =
            GetParam().sampled
                ? std::vector<std::uint64_t>{secondBlock, secondBlock + 1, secondBlock + 9}
                : faults::requestsToFault(total, {26, 34, 42, 50}, 600, total / 150 + 1);
        if (GetParam().sampled && !gather) {
            continue;
        }
        faults::sweepDiskFull(
            bench(), limits, total, gather,
            [&](const std::string& where, std::uint64_t room, const faults::Outcome& got) {
                checkCommon(where, got, false, log);
                const bool ok = got.run.status == 1 &&
                                (endsWith(got.run.out, kDiskFull) ||
                                 (GetParam().reduced && endsWith(got.run.out, kReductionDiskFull)));
                if (!ok) {
                    log.add(where, "status " + std::to_string(got.run.status) + ", output \"" +
                                       got.run.out + "\"");
                }
                if (!got.target || got.target->size() != room) {
                    log.add(where, "the VOC file does not hold the bytes that fitted");
                }
            },
            log);
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

TEST_P(SonblokFaults, OtherRequestsFailed) {
    if (GetParam().sampled) {
        GTEST_SKIP() << "the split file opens, seeks and closes as the short copy does";
    }
    faults::ProblemLog log;
    const storage::RequestCounts& counts = bench().clean().run.counts;
    bool closeReported = false;
    for (const Operation operation :
         {Operation::Open, Operation::Seek, Operation::Close, Operation::Allocate}) {
        std::vector<std::uint64_t> all(faults::countOf(counts, operation));
        std::iota(all.begin(), all.end(), 1);
        faults::sweepRequests(
            bench(), operation, FaultKind::Fail, all,
            [&](const std::string& where, std::uint64_t nth, const faults::Outcome& got) {
                checkCommon(where, got, false, log);
                const std::string& out = got.run.out;
                if (operation == Operation::Open) {
                    // The WAVE file is opened first, then the VOC file is created.
                    const std::string& expected = nth == 1 ? kOpenError : kWriteError;
                    if (got.run.status != 1 || !endsWith(out, expected) || got.target) {
                        log.add(where,
                                "wanted \"" + expected + "\" and no VOC file, got \"" + out + "\"");
                    }
                }
                if (operation == Operation::Allocate &&
                    (got.run.status != 1 ||
                     !(endsWith(out, kNoMemory) || contains(out, kReductionNoMemory)))) {
                    log.add(where, "no memory message: \"" + out + "\"");
                }
                if (operation == Operation::Close && got.run.status != 0) {
                    // Only the VOC file's close matters, and its failure is a failed write.
                    closeReported = closeReported || endsWith(out, kWriteError);
                    if (!endsWith(out, kWriteError)) {
                        log.add(where, "a failed close that is not reported as a failed write: \"" +
                                           out + "\"");
                    }
                }
                if (operation == Operation::Seek && got.run.status != 0 &&
                    !endsWith(out, kReadError) && !endsWith(out, kWriteError) &&
                    !endsWith(out, kCorrupt)) {
                    log.add(where, "a failed seek without a read or write error: \"" + out + "\"");
                }
            });
    }
    if (!closeReported) {
        log.add("closes", "no failed close of the VOC file was reported");
    }
    EXPECT_TRUE(log.empty()) << log.report();
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Conversions, SonblokFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                             return std::string(case_info.param.name);
                         });

}  // namespace
