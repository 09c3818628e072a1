/*
 * Checks that a ByteSource hands out the same bytes at the same positions whether they come from
 * memory, a file or a pipe. Each test makes a known byte sequence, wraps it in a TestInput with a
 * 64-byte buffer and compares what it reads with slices of the sequence. The recording tests
 * follow one order of calls: startRecording with a limit, reads, replay as often as wanted, then
 * stopRecording before reading on. The kinds part where going back is needed: a pipe can't seek,
 * so it depends on the recorded bytes, and past the limit on a temporary file if spilling is
 * allowed.
 */
#include "sonconv/io/byte_source.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <numeric>

#include "tests/sonconv/test_input.h"

namespace sonconv {
namespace {

using testing::InputKind;
using testing::TestInput;

// Bytes whose place can be told from their value. Within a run of 256 each value occurs once,
// because 7 is odd, and i / 256 moves the next run by one: byte 0 is 0, byte 256 is 1. A read
// displaced by a whole run therefore shows up.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

// Reads up to `count` bytes in views of at most `piece`. A view may be shorter than asked for, so
// the loop goes on until it has enough or gets an empty view; the result is shorter than `count`
// when the input ends first. Copying each view before the next read means that no view has to
// outlive it.
std::vector<std::uint8_t> readAll(ByteSource& source, std::size_t count, std::size_t piece) {
    std::vector<std::uint8_t> out;
    while (out.size() < count) {
        const auto view = source.readView(std::min(piece, count - out.size()));
        if (view.empty()) {
            break;
        }
        out.insert(out.end(), view.begin(), view.end());
    }
    return out;
}

class ByteSourceTest : public ::testing::TestWithParam<InputKind> {
  protected:
    // Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the whole test
    // process. Ignored, it leaves the writer with an EPIPE error instead.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// A small buffer makes every read refill it, and a recording spans many refills.
constexpr std::size_t kSmallBuffer = 64;

// The position is followed through each kind of call: 0 after the peek, 100 after the reads, 3100
// after the skip, 3104 after the four bytes. That leaves 1896 bytes for the last skip, which asks
// for 10000.
TEST_P(ByteSourceTest, ReadsPeeksAndSkipsWithPositions) {
    const auto bytes = counting(5000);
    TestInput input(GetParam(), bytes, kSmallBuffer);
    ByteSource& source = input.source();
    EXPECT_EQ(source.canSeek(), GetParam() != InputKind::Pipe);
    const auto peeked = source.peek(10);
    ASSERT_EQ(peeked.size(), 10u);
    EXPECT_EQ(peeked[9], bytes[9]);
    EXPECT_EQ(source.position(), 0u);
    EXPECT_EQ(readAll(source, 100, 33), std::vector(bytes.begin(), bytes.begin() + 100));
    EXPECT_EQ(source.skip(3000), 3000u);
    EXPECT_EQ(source.position(), 3100u);
    std::array<std::uint8_t, 4> four{};
    EXPECT_EQ(source.read(four), 4u);
    EXPECT_EQ(four[0], bytes[3100]);
    EXPECT_EQ(source.skip(10000), 5000u - 3104u) << "a skip stops at the end";
    // The end shows as an empty view with error() still 0, which tells it from a failed read.
    EXPECT_TRUE(source.readView(1).empty());
    EXPECT_EQ(source.error(), 0);
}

TEST_P(ByteSourceTest, ReadsAtAnOffsetWithoutMovingThePosition) {
    const auto bytes = counting(5000);
    TestInput input(GetParam(), bytes, kSmallBuffer);
    ByteSource& source = input.source();
    // Ten bytes are fewer than the buffer holds, so readAt can meet a buffer with unread bytes in
    // it, which it must not lose.
    EXPECT_EQ(readAll(source, 10, 10), std::vector(bytes.begin(), bytes.begin() + 10));
    std::array<std::uint8_t, 8> ahead{};
    const bool seeks = GetParam() != InputKind::Pipe;
    // A pipe can't look ahead to an offset, so it gives 0 bytes, and the reading after it has to
    // go on undisturbed all the same.
    EXPECT_EQ(source.readAt(4000, ahead), seeks ? 8u : 0u);
    if (seeks) {
        EXPECT_EQ(std::vector(ahead.begin(), ahead.end()),
                  std::vector(bytes.begin() + 4000, bytes.begin() + 4008));
        EXPECT_EQ(source.readAt(4996, ahead), 4u) << "a read at the end stops there";
    }
    // The bytes still to come, those in the buffer and those past it, are as they were.
    EXPECT_EQ(source.position(), 10u);
    EXPECT_EQ(readAll(source, 4990, 33), std::vector(bytes.begin() + 10, bytes.end()));
    EXPECT_EQ(source.error(), 0);
}

// The 700 recorded bytes stay under the limit of 1000 but fill the small buffer many times over,
// so a replay can't be served from the buffer alone.
TEST_P(ByteSourceTest, ReplaysARecordingAsOftenAsAsked) {
    const auto bytes = counting(3000);
    TestInput input(GetParam(), bytes, kSmallBuffer);
    ByteSource& source = input.source();
    // Starting the recording at byte 10 shows that replay returns to the start of the recording,
    // not to the start of the input.
    EXPECT_EQ(readAll(source, 10, 10).size(), 10u);
    source.startRecording(1000);
    const auto first = readAll(source, 700, 50);
    ASSERT_EQ(first, std::vector(bytes.begin() + 10, bytes.begin() + 710));
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(source.recordingComplete());
        ASSERT_TRUE(source.replay());
        EXPECT_EQ(source.position(), 10u);
        // Pieces of 41, 42 and 43 bytes, where the recording was read in pieces of 50, so the
        // replay can't depend on the same boundaries.
        EXPECT_EQ(readAll(source, 700, 41 + pass), first) << "pass " << pass;
        EXPECT_EQ(source.position(), 710u);
    }
    source.stopRecording();
    // After the last pass the input goes on where the recording ended.
    EXPECT_EQ(readAll(source, 5000, 64), std::vector(bytes.begin() + 710, bytes.end()));
}

TEST_P(ByteSourceTest, ARecordingPastItsLimitCannotBeReplayedOnAPipe) {
    const auto bytes = counting(3000);
    TestInput input(GetParam(), bytes, kSmallBuffer);
    ByteSource& source = input.source();
    // The reads below take 501 bytes, one more than this limit. Spilling is not allowed here, so a
    // pipe has nowhere to keep the rest, while memory and files simply go back to byte 0.
    source.startRecording(500);
    EXPECT_EQ(readAll(source, 501, 64).size(), 501u);
    const bool pipe = GetParam() == InputKind::Pipe;
    EXPECT_EQ(source.recordingComplete(), !pipe);
    EXPECT_EQ(source.replay(), !pipe);
    if (pipe) {
        EXPECT_EQ(readAll(source, 5000, 64), std::vector(bytes.begin() + 501, bytes.end()))
            << "a failed replay loses nothing";
    } else {
        EXPECT_EQ(source.position(), 0u);
    }
}

TEST_P(ByteSourceTest, ReplaysARecordingThatReachedTheEnd) {
    const auto bytes = counting(300);
    TestInput input(GetParam(), bytes, kSmallBuffer);
    ByteSource& source = input.source();
    EXPECT_EQ(readAll(source, 100, 30).size(), 100u);
    source.startRecording(1000);
    // Only 200 bytes remain, so this read runs into the end with the recording still inside its
    // limit. The empty view after it must not spoil the replay.
    EXPECT_EQ(readAll(source, 1000, 64), std::vector(bytes.begin() + 100, bytes.end()));
    EXPECT_TRUE(source.readView(1).empty()) << "at the end";
    ASSERT_TRUE(source.replay());
    EXPECT_EQ(readAll(source, 1000, 17), std::vector(bytes.begin() + 100, bytes.end()));
    EXPECT_TRUE(source.readView(1).empty()) << "at the end again";
}

// A recording on a pipe past its limit in memory goes on in a temporary file: replayed from it
// as often as asked, the input going on after it, also when the recording reached the end or
// a replay stopped inside the file's bytes. A temporary file that cannot be made or written
// leaves the recording overflowed, and the input whole (the first open is the input's own).
struct SpillCase {
    const char* name;
    std::size_t before;    // bytes read before the recording starts
    std::size_t recorded;  // bytes read while recording
    std::size_t total;
    // Each fault names an operation and which call of it goes wrong, counted over the whole test.
    std::vector<storage::Fault> faults;
    bool replays;
};

// GoogleTest finds this by the argument's type and uses it to show the parameter; without it a
// failure would print the struct's raw bytes.
void PrintTo(const SpillCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row records more than the 500 bytes that the test sets as the limit, from 501 up to the
// whole rest of the input.
const SpillCase kSpillCases[] = {
    {"ManyBuffersPastTheLimit", 10, 2000, 5000, {}, true},
    {"ToTheEndOfTheInput", 10, 4990, 5000, {}, true},
    {"OneBytePastTheLimit", 0, 501, 3000, {}, true},
    {"NoTemporaryFile", 10, 2000, 5000, {{storage::Operation::Open, 2}}, false},
    {"FirstWriteFails", 10, 2000, 5000, {{storage::Operation::Write, 1}}, false},
    {"LaterWriteFails", 10, 2000, 5000, {{storage::Operation::Write, 4}}, false},
    {"LaterWriteShort",
     10,
     2000,
     5000,
     {{storage::Operation::Write, 3, storage::FaultKind::Short, 5}},
     false},
};

class ByteSourceSpill : public ::testing::TestWithParam<SpillCase> {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// Reads past the limit on a pipe that may spill. Where the temporary file works, three full
// replays and a partial one follow; where it fails, replay has to refuse. Either way the input
// must go on without a gap.
TEST_P(ByteSourceSpill, ReplaysFromATemporaryFileOrOverflows) {
    const SpillCase& c = GetParam();
    const auto bytes = counting(c.total);
    TestInput input(InputKind::Pipe, bytes, kSmallBuffer, storage::FaultPlan{c.faults});
    ByteSource& source = input.source();
    source.allowSpill("/tmp");
    EXPECT_EQ(readAll(source, c.before, 64).size(), c.before);
    source.startRecording(500);
    const auto first = readAll(source, c.recorded, 50);
    const auto body = std::vector(bytes.begin() + static_cast<long>(c.before),
                                  bytes.begin() + static_cast<long>(c.before + c.recorded));
    // The bytes read while recording have to be right even in the rows where a write to the
    // temporary file fails halfway through.
    ASSERT_EQ(first, body);
    EXPECT_EQ(source.recordingComplete(), c.replays);
    // The offset at which reading should go on, used by the last check. In the first row it is
    // 2010, or 110 once the partial replay has read 100 bytes from byte 10; the remaining 4890
    // bytes are then 1900 recorded ones and 2990 new ones from the pipe.
    std::size_t end = c.before + c.recorded;
    if (c.replays) {
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(source.replay());
            EXPECT_EQ(source.position(), c.before);
            EXPECT_EQ(readAll(source, c.recorded, 37 + pass), body) << "pass " << pass;
        }
        // A last pass that stops short: the rest of the file's bytes come first.
        ASSERT_TRUE(source.replay());
        EXPECT_EQ(readAll(source, 100, 64).size(), 100u);
        end = c.before + 100;
    } else {
        EXPECT_FALSE(source.replay());
    }
    source.stopRecording();
    EXPECT_EQ(readAll(source, c.total, 64),
              std::vector(bytes.begin() + static_cast<long>(end), bytes.end()))
        << "the input goes on where the reading stopped";
    // Trouble with the temporary file costs the replay only and is not reported as an error of the
    // input.
    EXPECT_EQ(source.error(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pipe, ByteSourceSpill, ::testing::ValuesIn(kSpillCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

INSTANTIATE_TEST_SUITE_P(Kinds, ByteSourceTest,
                         ::testing::Values(InputKind::Memory, InputKind::File, InputKind::Pipe),
                         [](const auto& case_info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // among the kinds.
                             return testing::inputKindName(case_info.param);
                         });

}  // namespace
}  // namespace sonconv
