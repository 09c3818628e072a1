#include "sonconv/report/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace sonconv {
namespace {

TEST(Messages, EveryIdentifierHasOneWellFormedEntry) {
    std::set<Message> seen;
    for (const MessageEntry& entry : messageTable()) {
        EXPECT_TRUE(seen.insert(entry.id).second) << "twice: " << static_cast<int>(entry.id);
        EXPECT_TRUE(base::messageSlots(entry.text).wellFormed) << entry.text;
        EXPECT_FALSE(entry.text.empty());
    }
    for (int id = 0; id <= static_cast<int>(Message::Version); ++id) {
        EXPECT_TRUE(seen.count(static_cast<Message>(id)) == 1) << "no entry for " << id;
    }
}

TEST(Messages, ArgumentsGoIntoTheirSlotsByteForByte) {
    EXPECT_EQ(messageText(Message::SameKindNeedsType, {"voc", "VOC", "VOC"}),
              "give -t voc to write a VOC file from a VOC file");
    EXPECT_EQ(messageText(Message::Exists, {"a %s b.wav"}),
              "a %s b.wav exists (give -y to replace it)");
}

}  // namespace
}  // namespace sonconv
