// Fault runs of sonconv, in memory: each conversion runs once clean and then with every request
// of one kind failed in turn (the opens, reads, writes, seeks of the header rewrite, closes, the
// rename into place, the setting of the mode, the writes of messages), and with the disk full
// at several points. Every faulted run ends with status 1 and a message of its own, the old
// target as it was and no temporary file beside it; a message that cannot be written ends the
// run at once, with nothing written after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sonconv/sonconv.h"
#include "storage/fault_storage.h"
#include "storage/storage_memory.h"
#include "tests/faults/fault_sweep.h"
#include "tools/fixtures.h"

namespace {

using faults::Bytes;
using storage::FaultKind;
using storage::Operation;

const Bytes kOldTarget = {'o', 'l', 'd', ' ', 't', 'a', 'r', 'g', 'e', 't'};

struct Conversion {
    std::string input;   // the input's name in the storage's root
    Bytes source;        // its bytes
    std::string output;  // the target's name, which holds `kOldTarget` before the run
    std::vector<std::string> arguments;
};

/// What one run left behind.
struct Outcome {
    int status = -1;
    std::string console;
    std::map<std::string, Bytes> files;
    storage::RequestCounts counts;
    std::string output;  // what went to standard output
};

Outcome runWith(const Conversion& conversion, const storage::FaultPlan& plan) {
    storage::MemoryStorage memory;
    memory.writeFile("/" + conversion.input, conversion.source);
    memory.writeFile("/" + conversion.output, kOldTarget);
    storage::FaultStorage faulty(memory, plan);
    Outcome outcome;
    outcome.status = sonconv::runSonconv(conversion.arguments, faulty);
    outcome.console = memory.console();
    outcome.files = memory.files("/");
    outcome.counts = faulty.counts();
    return outcome;
}

/// Runs the conversion from standard input to standard output, which are pipes in memory.
Outcome runPiped(const Conversion& conversion, const storage::FaultPlan& plan) {
    storage::MemoryStorage memory;
    memory.setInput(std::string(conversion.source.begin(), conversion.source.end()));
    storage::FaultStorage faulty(memory, plan);
    std::vector<std::string> arguments;
    for (const std::string& argument : conversion.arguments) {
        if (argument == conversion.input) {
            arguments.insert(arguments.end(),
                             {"-t", conversion.output.substr(conversion.output.rfind('.') + 1)});
        } else if (argument != conversion.output) {
            arguments.push_back(argument);
        }
    }
    arguments.insert(arguments.end(), {"-", "-"});
    Outcome outcome;
    outcome.status = sonconv::runSonconv(arguments, faulty);
    outcome.console = memory.console();
    outcome.output = memory.output();
    outcome.counts = faulty.counts();
    return outcome;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

Bytes tone(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::uint32_t frames) {
    tools::SignalShape signal;
    signal.frequency = 440;
    return tools::pcmSamples(signal, rate, channels, bits, frames);
}

/// A VOC file of several blocks (sound, a marker, text, more sound) of 600 KB, read in more
/// than one request, written as a WAVE file with its markers.
Conversion vocToWave() {
    Conversion c;
    c.input = "in.voc";
    c.source = tools::makeVoc({tools::soundDataBlock(166, tone(11025, 1, 8, 300001)),
                               tools::markerBlock(7), tools::textBlock("a note"),
                               tools::soundDataBlock(166, tone(11025, 1, 8, 300000))});
    c.output = "out.wav";
    c.arguments = {"-y", c.input, c.output};
    return c;
}

/// A 16-bit stereo WAVE file whose data chunk claims more than it holds and ends inside a
/// frame: two warnings, then a VOC file.
Conversion waveToVocWithWarnings() {
    Conversion c;
    c.input = "in.wav";
    tools::WaveFileLayout layout;
    layout.channels = 2;
    layout.bitsPerSample = 16;
    layout.rate = 22050;
    layout.claimedDataSize = 4u * 50000 + 64;
    Bytes data = tone(22050, 2, 16, 40000);
    data.push_back(0x11);  // a frame cut short
    c.source = tools::makeWave(layout, data);
    c.output = "out.voc";
    c.arguments = {"-y", c.input, c.output};
    return c;
}

/// A mono WAVE file written in the old VOC layout.
Conversion waveToOldVoc() {
    Conversion c;
    c.input = "in.wav";
    tools::WaveFileLayout layout;
    layout.rate = 11025;
    c.source = tools::makeWave(layout, tone(11025, 1, 8, 70001));
    c.output = "out.voc";
    c.arguments = {"-y", "--old", c.input, c.output};
    return c;
}

struct Case {
    const char* name;
    Conversion (*make)();
};

class SonconvFaults : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        conversion_ = GetParam().make();
        clean_ = runWith(conversion_, {});
        ASSERT_EQ(clean_.status, 0) << clean_.console;
        ASSERT_EQ(clean_.files.size(), 2u);
        ASSERT_NE(clean_.files[conversion_.output], kOldTarget);
    }

    /// The checks of a run that met a fault: status 1, a message of its own at the end, the
    /// source and the old target as they were, and nothing else in the directory.
    void expectRefused(const std::string& where, const Outcome& got) const {
        SCOPED_TRACE(where);
        EXPECT_EQ(got.status, 1) << got.console;
        const std::vector<std::string> lines = linesOf(got.console);
        const std::vector<std::string> warnings = linesOf(clean_.console);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("sonconv: ", 0), 0u) << got.console;
        EXPECT_EQ(std::find(warnings.begin(), warnings.end(), lines.back()), warnings.end())
            << "no message of its own: " << got.console;
        EXPECT_EQ(got.files.size(), 2u) << "a temporary file is left";
        const auto target = got.files.find(conversion_.output);
        ASSERT_NE(target, got.files.end());
        EXPECT_EQ(target->second, kOldTarget);
        const auto source = got.files.find(conversion_.input);
        ASSERT_NE(source, got.files.end());
        EXPECT_EQ(source->second, conversion_.source);
    }

    Conversion conversion_;
    Outcome clean_;
};

TEST_P(SonconvFaults, EveryRequestFailedInTurn) {
    // The input is closed last, once it is read to its end and the target is in place: its
    // close may fail without harm, and the run then ends as the clean one did.
    const std::uint64_t lastClose = clean_.counts.closes;
    for (const Operation operation :
         {Operation::Open, Operation::Read, Operation::Write, Operation::Seek, Operation::Close,
          Operation::Rename, Operation::Mode}) {
        const std::uint64_t total = faults::countOf(clean_.counts, operation);
        if (operation != Operation::Seek) {  // a VOC file is written without going back
            EXPECT_GT(total, 0u) << faults::describe(operation, 1, FaultKind::Fail)
                                 << " never made";
        }
        for (const std::uint64_t nth : faults::requestsToFault(total, {}, 400, 97)) {
            const std::string where = faults::describe(operation, nth, FaultKind::Fail);
            const Outcome got =
                runWith(conversion_, faults::planFor(operation, nth, FaultKind::Fail));
            if (operation == Operation::Close && nth == lastClose && got.status == 0) {
                EXPECT_EQ(got.files, clean_.files) << where;
                continue;
            }
            expectRefused(where, got);
        }
    }
}

TEST_P(SonconvFaults, EveryWriteCutShort) {
    for (const std::uint64_t nth : faults::requestsToFault(clean_.counts.writes, {}, 400, 97)) {
        storage::FaultPlan plan = faults::planFor(Operation::Write, nth, FaultKind::Short);
        plan.faults[0].keep = 0;
        const Outcome got = runWith(conversion_, plan);
        expectRefused(faults::describe(Operation::Write, nth, FaultKind::Short), got);
        EXPECT_NE(got.console.find("No space left on device"), std::string::npos) << got.console;
    }
}

TEST_P(SonconvFaults, DiskFullAtAnyPoint) {
    const std::uint64_t size = clean_.files[conversion_.output].size();
    for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{25},
                                     std::uint64_t{46}, size / 2, size - 1}) {
        storage::FaultPlan plan;
        plan.outputLimit = room;
        const Outcome got = runWith(conversion_, plan);
        expectRefused("disk full after " + std::to_string(room) + " bytes", got);
        EXPECT_NE(got.console.find("No space left on device"), std::string::npos) << got.console;
    }
}

TEST_P(SonconvFaults, MessageThatCannotBeWrittenEndsTheRun) {
    const std::vector<std::string> lines = linesOf(clean_.console);
    ASSERT_EQ(clean_.counts.messages, lines.size());
    for (std::uint64_t nth = 1; nth <= clean_.counts.messages; ++nth) {
        SCOPED_TRACE("message #" + std::to_string(nth));
        const Outcome got =
            runWith(conversion_, faults::planFor(Operation::Message, nth, FaultKind::Fail));
        EXPECT_EQ(got.status, 1);
        const std::vector<std::string> before(lines.begin(),
                                              lines.begin() + static_cast<long>(nth - 1));
        EXPECT_EQ(linesOf(got.console), before) << "nothing more after the failed message";
        EXPECT_EQ(got.counts.messages, nth) << "no message tried after it";
        EXPECT_EQ(got.files.size(), 2u);
        EXPECT_EQ(got.files.at(conversion_.output), kOldTarget);
    }
}

// A larger pipe buffer is asked for on each pipe, never on a file; a system that keeps the
// size (a limit per user) gives the same run.
TEST_P(SonconvFaults, PipeBufferRefusedConvertsAlike) {
    EXPECT_EQ(clean_.counts.pipeSizes, 0u) << "asked of a file";
    const Outcome piped = runPiped(conversion_, {});
    ASSERT_EQ(piped.status, 0) << piped.console;
    ASSERT_FALSE(piped.output.empty());
    EXPECT_EQ(piped.counts.pipeSizes, 2u) << "the input and the output";
    for (const std::vector<std::uint64_t>& refused :
         {std::vector<std::uint64_t>{1}, std::vector<std::uint64_t>{2},
          std::vector<std::uint64_t>{1, 2}}) {
        storage::FaultPlan plan;
        for (const std::uint64_t nth : refused) {
            plan.faults.push_back({Operation::PipeSize, nth, FaultKind::Fail, 0});
        }
        const Outcome got = runPiped(conversion_, plan);
        SCOPED_TRACE("refused " + std::to_string(refused.size()) + " from #" +
                     std::to_string(refused.front()));
        EXPECT_EQ(got.status, piped.status);
        EXPECT_EQ(got.console, piped.console);
        EXPECT_TRUE(got.output == piped.output) << "other bytes on standard output";
    }
}

// Room for the output is asked for once, on the temporary file, never on standard output; a
// system that sets none aside gives the same run.
TEST_P(SonconvFaults, ReserveRefusedConvertsAlike) {
    EXPECT_EQ(clean_.counts.reserves, 1u) << "the temporary output";
    EXPECT_EQ(runPiped(conversion_, {}).counts.reserves, 0u) << "asked of standard output";
    const Outcome got =
        runWith(conversion_, faults::planFor(Operation::Reserve, 1, FaultKind::Fail));
    EXPECT_EQ(got.status, clean_.status);
    EXPECT_EQ(got.console, clean_.console);
    EXPECT_TRUE(got.files == clean_.files) << "other files or bytes";
}

INSTANTIATE_TEST_SUITE_P(Conversions, SonconvFaults,
                         ::testing::Values(Case{"VocToWave", vocToWave},
                                           Case{"WaveToVocWithWarnings", waveToVocWithWarnings},
                                           Case{"WaveToOldVoc", waveToOldVoc}),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                             return std::string(case_info.param.name);
                         });

// A run whose messages cannot be written at all: the first warning fails and the run ends with
// status 1, leaving the target as it was.
TEST(SonconvFaults, WarningsToAFullStandardErrorEndTheRun) {
    const Conversion conversion = waveToVocWithWarnings();
    storage::FaultPlan plan;
    for (std::uint64_t nth = 1; nth <= 8; ++nth) {
        plan.faults.push_back(storage::Fault{Operation::Message, nth, FaultKind::Fail, 0});
    }
    const Outcome got = runWith(conversion, plan);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.console, "");
    EXPECT_EQ(got.files.at(conversion.output), kOldTarget);
}

// A warning that standard error does not take stops the run where it is: the rest of a long
// input is neither read nor converted, only to be thrown away at its end.
TEST(SonconvFaults, WarningNotWrittenStopsTheRunWhereItIs) {
    Conversion conversion;
    conversion.input = "in.wav";
    tools::WaveFileLayout layout;
    layout.channels = 4;  // kept as two, with a warning before the first sound
    layout.bitsPerSample = 16;
    layout.rate = 8000;
    conversion.source = tools::makeWave(layout, tone(8000, 4, 16, 400000));
    conversion.output = "out.voc";
    conversion.arguments = {"-y", "-c", "2", conversion.input, conversion.output};
    const Outcome clean = runWith(conversion, {});
    ASSERT_EQ(clean.status, 0) << clean.console;
    ASSERT_EQ(clean.counts.messages, 1u) << clean.console;
    ASSERT_GE(clean.counts.reads, 8u) << "too short an input to show it";
    const Outcome got =
        runWith(conversion, faults::planFor(Operation::Message, 1, FaultKind::Fail));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.files.at(conversion.output), kOldTarget);
    EXPECT_LE(4 * got.counts.reads, clean.counts.reads) << "the input read on";
    EXPECT_LE(4 * got.counts.writes, clean.counts.writes) << "the output written on";
}

}  // namespace
