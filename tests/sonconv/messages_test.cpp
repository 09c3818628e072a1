/*
 * Checks the message table and the ways in which trouble with an output reaches the user. Warnings
 * go through OutputWarnings and Diagnostics to the console of an in-memory storage, where they are
 * read back as text. Write faults go through failWrite into a RunError, whose failure is then
 * formed into a line. Most expected lines are spelled out here, so a change of wording in the
 * table has to be made in both places.
 */
#include "sonconv/report/messages.h"

#include "sonconv/report/problems.h"
#include "storage/storage_memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace sonconv {
namespace {

TEST(Messages, EveryIdentifierHasOneWellFormedEntry) {
    std::set<Message> seen;
    for (const MessageEntry& entry : messageTable()) {
        // insert reports false for an identifier already in the set, which is how a second entry
        // shows.
        EXPECT_TRUE(seen.insert(entry.id).second) << "twice: " << static_cast<int>(entry.id);
        EXPECT_TRUE(base::messageSlots(entry.text).wellFormed) << entry.text;
        EXPECT_FALSE(entry.text.empty());
    }
    // This counts on the identifiers running from 0 without gaps and on Version being the last:
    // one placed after it would not be asked for.
    for (int id = 0; id <= static_cast<int>(Message::Version); ++id) {
        EXPECT_TRUE(seen.count(static_cast<Message>(id)) == 1) << "no entry for " << id;
    }
}

TEST(Messages, ArgumentsGoIntoTheirSlotsByteForByte) {
    EXPECT_EQ(messageText(Message::SameKindNeedsType, {"voc", "VOC", "VOC"}),
              "give -t voc to write a VOC file from a VOC file");
    // An argument that itself holds %s must come out unchanged, so inserted text is not searched
    // for slots again.
    EXPECT_EQ(messageText(Message::Exists, {"a %s b.wav"}),
              "a %s b.wav exists (give -y to replace it)");
}

// A writer's warnings name the output, each one in full (no count after the tenth), and under
// --strict none is said: the first is kept for the run to fail with.
TEST(OutputWarnings, EveryOneNamesTheOutputOrTheFirstIsKeptUnderStrict) {
    for (const bool strict : {false, true}) {
        storage::MemoryStorage storage;
        Diagnostics diagnostics(storage, false);
        OutputWarnings warnings(diagnostics, "out.wav", strict);
        warnings.warn({Message::WaveEventsOnPipe, 0, {}});
        std::string expected = "sonconv: out.wav: " + messageText(Message::WaveEventsOnPipe) + "\n";
        // With the warning above these make twelve, two more than the ten after which other
        // warnings are only counted.
        for (int i = 0; i < 11; ++i) {
            warnings.warn({Message::MetadataNote, 0, {"note " + std::to_string(i)}});
            expected += "sonconv: out.wav: note " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(storage.console(), strict ? "" : expected) << strict;
        ASSERT_EQ(warnings.strictLoss().has_value(), strict);
        if (strict) {
            // The eleven later notes must not replace the first loss.
            EXPECT_EQ(warnings.strictLoss()->kind, Message::WaveEventsOnPipe);
        }
    }
}

struct WriteFaultCase {
    WriteFault fault;
    const char* line;
};

class WriteFaults : public ::testing::TestWithParam<WriteFaultCase> {};

// Each fault of an output is the run's failure, formed once with the output's name in front.
TEST_P(WriteFaults, FormTheirLineAfterTheOutputsName) {
    RunError error;
    // The result is false so that a failing writer can return it directly.
    EXPECT_FALSE(failWrite(error, GetParam().fault));
    ASSERT_TRUE(error.failed());
    EXPECT_EQ(failureText(*error.failure(), "in.voc", "out.wav"), GetParam().line);
}

// The second field is an errno, whose words come from the system; the third is a rate, which only
// the old layout's fault uses.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WriteFaults,
    ::testing::Values(
        WriteFaultCase{{WriteFaultKind::CannotWrite, ENOSPC, 0},
                       "out.wav: cannot write: No space left on device"},
        WriteFaultCase{{WriteFaultKind::CannotSetMode, EPERM, 0},
                       "out.wav: cannot set the mode: Operation not permitted"},
        WriteFaultCase{{WriteFaultKind::CannotRename, EXDEV, 0},
                       "out.wav: cannot rename the finished file into place: Invalid cross-device "
                       "link"},
        WriteFaultCase{{WriteFaultKind::RateNotInOldLayout, 0, 2000},
                       "out.wav: the rate 2000 Hz has no time constant in the old VOC layout "
                       "(3892 to 1000000 Hz)"},
        WriteFaultCase{{WriteFaultKind::WavePast4GiB, 0, 0},
                       "out.wav: the WAVE file would pass 4 GiB, the most its sizes can hold"}));

}  // namespace
}  // namespace sonconv
