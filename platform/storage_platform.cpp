// StoragePlatform's set-up and end: the drive table and ending the program. Names, files and
// the console live in names.cpp, files.cpp and console.cpp.

#include "platform/storage_platform.h"

#include "base/ascii.h"
#include "platform/platform_state.h"

namespace platform {

StoragePlatform::StoragePlatform(PlatformConfig config, std::shared_ptr<storage::Storage> storage)
    : state_(std::make_unique<PlatformState>(std::move(config), std::move(storage))) {
    for (const DriveMapping& entry : state_->config.drives) {
        const char letter = base::upperAscii(entry.letter);
        // driveIndex counts from 1 = A, so 'c' becomes 'C' and asks for 3; an answer below
        // drives.size() means the letter is taken. The first mapping of a letter wins.
        if (letter < 'A' || letter > 'Z' ||
            driveIndex(*state_, letter - 'A' + 1) < state_->drives.size()) {
            continue;
        }
        Drive drive;
        drive.letter = letter;
        drive.hostRoot = entry.hostRoot;
        drive.current = splitHostPath(entry.currentDirectory);
        state_->drives.push_back(std::move(drive));
    }
    state_->consoleIsTerminal = state_->storage.isTerminal(storage::Stream::Console);
}

StoragePlatform::~StoragePlatform() {
    finish();
}

bool StoragePlatform::startDirectoryGone() const {
    return !state_->config.drives.empty() && state_->config.drives.front().currentDirectoryGone;
}

storage::RequestCounts StoragePlatform::counts() const {
    storage::RequestCounts counts = state_->storage.counts();
    // Overwrites this one field with the platform's own tally; the others stay as the storage
    // counted them.
    counts.allocations = state_->allocations.allocations;
    return counts;
}

void StoragePlatform::exitProgram(int status) {
    // Has to precede the throw, as nothing after it runs. Open handles are left for finish().
    flushText(*state_);
    throwProgramExit(status);
}

// The destructor calls this again after an explicit call, so every step must cope with having
// nothing left to do.
void StoragePlatform::finish() {
    state_->storage.closeAll();
    // The keys are handles that closeAll has just closed.
    state_->createdHandles.clear();
    flushText(*state_);
}

}  // namespace platform
