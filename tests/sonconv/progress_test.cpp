#include "sonconv/report/progress.h"

#include "storage/storage_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace sonconv {
namespace {

// What `body` writes through diagnostics whose console is a pipe, read back once it is done.
template <typename Body>
std::string consoleText(Body body) {
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    {
        storage::PosixStorageConfig config;
        config.consoleFd = ends[1];
        storage::PosixStorage storage(config);
        Diagnostics diagnostics(storage, false);
        body(diagnostics);
    }
    close(ends[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    return text;
}

struct Row {
    bool enabled;
    std::optional<std::uint64_t> total;
    bool waited;
    const char* shows;  // nullptr: nothing at all
};

TEST(Progress, ShownAfterASecondWithWhatIsKnown) {
    const Row rows[] = {
        {true, 4u << 20, true, "50% "},
        {true, std::nullopt, true, "2.0 MiB read"},
        {true, 4u << 20, false, nullptr},  // a run of less than a second shows nothing
        {false, 4u << 20, true, nullptr},  // not a terminal, or --quiet
    };
    for (const Row& row : rows) {
        const std::string text = consoleText([&row](Diagnostics& diagnostics) {
            Progress progress(diagnostics, row.enabled, row.total);
            if (row.waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1050));
            }
            progress.update(2u << 20);
            EXPECT_EQ(progress.shown(), row.shows != nullptr);
            progress.clear();
            EXPECT_FALSE(progress.shown());
        });
        if (row.shows == nullptr) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(row.shows), std::string::npos) << text;
            EXPECT_NE(text.find("MiB/s"), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << "the bar stays on its line";
            EXPECT_NE(text.find("\r\033[K"), std::string::npos) << "and is cleared at the end";
            if (row.total) {
                EXPECT_NE(text.find("left"), std::string::npos) << text;
            }
        }
    }
}

// While loops are played the input is read again and again: the bar measures the output
// written against the duration as played, not the bytes read.
TEST(Progress, MeasuresTheOutputAgainstThePlayedDuration) {
    const std::string text = consoleText([](Diagnostics& diagnostics) {
        Progress progress(diagnostics, true, 4u << 20);
        double done = 30;
        progress.measureOutput(120, [&done] { return done; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        progress.update(4u << 20);  // the whole input read: by its bytes 100 %
        done = 60;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.update(4u << 20);
        progress.clear();
    });
    EXPECT_NE(text.find(" 25% "), std::string::npos) << text;
    EXPECT_NE(text.find(" 50% "), std::string::npos) << text;
    EXPECT_EQ(text.find("100%"), std::string::npos) << text;
}

}  // namespace
}  // namespace sonconv
