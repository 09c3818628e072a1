// The console: messages to standard output, progress lines to the console (standard error),
// single keys from standard input. Standard output and console text are gathered, but never
// both at once: each is written out before the other takes text, before a key is read and at
// the end, so the order in which the program wrote them is the order in which they arrive.

#include "platform/platform_state.h"

namespace platform {

namespace {

void flushOut(PlatformState& state) {
    if (!state.outGathered.empty()) {
        state.storage.writeStream(storage::Stream::Output, state.outGathered);
        state.outGathered.clear();
    }
}

void flushConsole(PlatformState& state) {
    if (!state.consoleGathered.empty()) {
        state.storage.writeStream(storage::Stream::Console, state.consoleGathered);
        state.consoleGathered.clear();
    }
}

}  // namespace

void flushText(PlatformState& state) {
    flushConsole(state);
    flushOut(state);
}

void StoragePlatform::writeOut(std::string_view text) {
    flushConsole(*state_);
    state_->outGathered += text;
    if (state_->outGathered.size() >= kTextGatherBytes) {
        flushOut(*state_);
    }
}

void StoragePlatform::writeConsole(std::string_view text) {
    flushOut(*state_);
    state_->consoleGathered += text;
    if (state_->consoleIsTerminal || state_->consoleGathered.size() >= kTextGatherBytes) {
        flushConsole(*state_);
    }
}

int StoragePlatform::readKey() {
    state_->storage.flushAll();
    flushText(*state_);
    const int key = state_->storage.readKeyByte();
    // The end of input, or an error on it, is the key 'N': a run without input never waits
    // for a key that cannot come.
    return key < 0 ? 'N' : key;
}

bool StoragePlatform::keysFromTerminal() {
    return state_->storage.isTerminal(storage::Stream::Input);
}

}  // namespace platform
