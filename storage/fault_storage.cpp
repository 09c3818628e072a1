/*
 * Each counted request first takes its number, then the plan is asked what becomes of that number,
 * and only then does the call reach the inner storage. Most operations can only fail outright and
 * share one helper for this, while reads and writes can also be shortened, so they handle the
 * decision themselves. All of them record in one shared field which error the plan caused, and
 * that field covers just the latest counted request.
 */
#include "storage/fault_storage.h"

#include <algorithm>

namespace storage {

FaultDecision countRequest(const FaultPlan& plan, RequestCounts& counts, Operation operation) {
    std::uint64_t* counter = nullptr;
    switch (operation) {
        case Operation::Open:
            counter = &counts.opens;
            break;
        case Operation::Read:
            counter = &counts.reads;
            break;
        case Operation::Write:
            counter = &counts.writes;
            break;
        case Operation::Seek:
            counter = &counts.seeks;
            break;
        case Operation::Close:
            counter = &counts.closes;
            break;
        case Operation::Allocate:
            counter = &counts.allocations;
            break;
        case Operation::Rename:
            counter = &counts.renames;
            break;
        case Operation::Mode:
            counter = &counts.modes;
            break;
        case Operation::Message:
            counter = &counts.messages;
            break;
        case Operation::PipeSize:
            counter = &counts.pipeSizes;
            break;
        case Operation::Reserve:
            counter = &counts.reserves;
            break;
    }
    // Counting comes before the comparison, so `nth` 1 hits the first request. Failed requests use
    // up a number too: with writes 2 and 3 planned to fail, a retry of write 2 is write 3 and
    // fails as well.
    ++*counter;
    FaultDecision decision;
    // The whole list is scanned, because several faults may name the same request. Their effects
    // combine: two Short faults with `keep` 10 and 4 leave 4, and an added Fail sets `fail`, which
    // read and write test before they use the size.
    for (const Fault& fault : plan.faults) {
        if (fault.operation != operation || fault.nth != *counter) {
            continue;
        }
        const bool moves = operation == Operation::Read || operation == Operation::Write;
        if (fault.kind == FaultKind::Short && moves) {
            // The first Short fault must set `keep` directly; a minimum with the initial 0 would
            // always give 0.
            decision.keep = decision.shorten ? std::min(decision.keep, fault.keep) : fault.keep;
            decision.shorten = true;
        } else {
            // A request that moves no bytes cannot be shortened: it fails.
            decision.fail = true;
        }
    }
    return decision;
}

bool FaultStorage::fails(Operation operation) {
    const bool fail = countRequest(plan_, counts_, operation).fail;
    // Cleared on success as well, so that lastError() falls back to the inner storage's error and
    // not to an older planned one.
    injected_ = fail ? kInjectedError : 0;
    return fail;
}

Handle FaultStorage::openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) {
    if (fails(Operation::Open)) {
        return kNoHandle;
    }
    return inner_.openFile(directory, name, mode);
}

std::optional<TemporaryFile> FaultStorage::createTemporary(DirectoryHandle directory,
                                                           const std::string& lead,
                                                           const std::string& mark) {
    if (fails(Operation::Open)) {
        return std::nullopt;
    }
    return inner_.createTemporary(directory, lead, mark);
}

Handle FaultStorage::openStream(Stream stream) {
    if (fails(Operation::Open)) {
        return kNoHandle;
    }
    return inner_.openStream(stream);
}

int FaultStorage::rename(DirectoryHandle fromDirectory, const std::string& from,
                         DirectoryHandle toDirectory, const std::string& to, Replace replace) {
    if (fails(Operation::Rename)) {
        return -1;
    }
    return inner_.rename(fromDirectory, from, toDirectory, to, replace);
}

int FaultStorage::createDirectory(DirectoryHandle directory, const std::string& name) {
    if (fails(Operation::Rename)) {
        return -1;
    }
    return inner_.createDirectory(directory, name);
}

int FaultStorage::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) {
    if (fails(Operation::Mode)) {
        return -1;
    }
    return inner_.setOwner(handle, owner, group);
}

int FaultStorage::setPermissions(Handle handle, std::uint32_t permissions) {
    if (fails(Operation::Mode)) {
        return -1;
    }
    return inner_.setPermissions(handle, permissions);
}

long FaultStorage::growPipe(Handle handle) {
    if (fails(Operation::PipeSize)) {
        return -1;
    }
    return inner_.growPipe(handle);
}

int FaultStorage::reserve(Handle handle, std::uint64_t bytes) {
    if (fails(Operation::Reserve)) {
        return -1;
    }
    return inner_.reserve(handle, bytes);
}

// Text written here does not count towards `outputLimit`.
bool FaultStorage::writeStream(Stream stream, std::string_view text) {
    if (fails(Operation::Message)) {
        return false;
    }
    return inner_.writeStream(stream, text);
}

long FaultStorage::read(Handle handle, std::span<std::uint8_t> buffer) {
    const FaultDecision decision = countRequest(plan_, counts_, Operation::Read);
    injected_ = decision.fail ? kInjectedError : 0;
    // A handle without a position gives -1 even when the read budget is used up, so it is not
    // mistaken for the end of a file. The request has been counted by then.
    if (inner_.tell(handle) < 0) {
        return -1;
    }
    // The count already includes this read: a budget of 2 lets two reads through and the third
    // returns 0. This comes before the failure test, so past the budget a planned failure also
    // returns 0.
    if (counts_.reads > plan_.readBudget) {
        return 0;
    }
    if (decision.fail) {
        return -1;
    }
    const std::size_t size =
        decision.shorten ? std::min(buffer.size(), decision.keep) : buffer.size();
    return inner_.read(handle, buffer.first(size));
}

long FaultStorage::write(Handle handle, std::span<const std::uint8_t> bytes) {
    const FaultDecision decision = countRequest(plan_, counts_, Operation::Write);
    injected_ = decision.fail ? kInjectedError : 0;
    if (decision.fail) {
        return -1;
    }
    std::size_t size = decision.shorten ? std::min(bytes.size(), decision.keep) : bytes.size();
    const std::uint64_t limit = plan_.outputLimit;
    // The comparison keeps the unsigned subtraction from wrapping. With a limit of 100 and 90
    // bytes written, a 25-byte write with `keep` 20 is first cut to 20 and then to 10.
    const std::uint64_t allowed = limit > bytesWritten_ ? limit - bytesWritten_ : 0;
    if (size > allowed) {
        size = static_cast<std::size_t>(allowed);
    }
    const long moved = inner_.write(handle, bytes.first(size));
    // Only what the inner storage accepted counts towards the limit, so a failed write uses none
    // of it.
    if (moved > 0) {
        bytesWritten_ += static_cast<std::uint64_t>(moved);
    }
    // Set for a cut by either a Short fault or the limit, but not when the inner write failed,
    // whose own error then stands.
    if (size < bytes.size() && moved >= 0) {
        injected_ = kDiskFullError;  // the plan's full disk
    }
    return moved;
}

int FaultStorage::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
    if (fails(Operation::Seek)) {
        return -1;
    }
    return inner_.seek(handle, offset, origin);
}

CloseResult FaultStorage::close(Handle handle) {
    const bool fail = fails(Operation::Close);
    // The inner close runs even when a failure is planned, so the handle is not leaked; only the
    // status is overwritten.
    CloseResult result = inner_.close(handle);
    if (fail) {
        result.status = -1;
    }
    return result;
}

}  // namespace storage
