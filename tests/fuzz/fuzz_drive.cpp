/*
 * Stores the input in a fresh memory storage, then runs the program's entry on a platform over it
 * and returns its status, which the target hands to requireStatus. Failing to store the input
 * aborts, as does a status outside the allowed list.
 */
#include "tests/fuzz/fuzz_drive.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/storage_platform.h"
#include "storage/storage_memory.h"
#include "tests/fuzz/cpu_limit.h"

namespace fuzzing {

namespace {

bool readBudgetLifted() {
    // The environment is read on the first call only, so a later change has no effect. Just the
    // exact value "1" lifts the budget.
    static const bool lifted = [] {
        const char* value = std::getenv("SONCONV_FUZZ_NO_READ_BUDGET");
        return value != nullptr && std::string(value) == "1";
    }();
    return lifted;
}

}  // namespace

int runOnMemoryDrive(const DriveRun& run, const std::uint8_t* data, std::size_t size) {
    auto storage = std::make_shared<storage::MemoryStorage>();
    if (!storage->writeFile("/" + run.sourceName, std::vector<std::uint8_t>(data, data + size)) ||
        !storage->makeDirectory("/SUB")) {
        std::fprintf(stderr, "cannot store the fuzz input as %s\n", run.sourceName.c_str());
        std::abort();
    }
    storage->setInput(run.input);
    storage->dropStreams();

    platform::PlatformConfig config;
    config.drives.push_back(platform::DriveMapping{'C', "/", ""});
    config.faults.outputLimit = kOutputLimit;
    if (!readBudgetLifted()) {
        config.faults.readBudget = kReadBudget;
    }
    // Declared before the platform, so it is destroyed after it: the limit also covers finish()
    // and the platform's teardown, but not storing the input.
    const CpuLimit limit(run.program);
    platform::StoragePlatform host(config, storage);
    const int status = run.entry(host, run.arguments);
    host.finish();
    return status;
}

void requireStatus(int status, std::initializer_list<int> allowed, const char* program) {
    for (const int value : allowed) {
        if (status == value) {
            return;
        }
    }
    std::fprintf(stderr, "%s ended with exit status %d, which it never defines\n", program, status);
    std::abort();
}

}  // namespace fuzzing
