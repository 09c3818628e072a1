/*
 * Drives a conversion through fault plans and judges the files it leaves. A FaultBench writes the
 * source into its sandbox and keeps a clean run as reference; the sweeps then build one plan per
 * number, run it through timedRun and hand the Outcome to the caller's check. Runs of a bench
 * share its sandbox, so they must follow one another. requestsToFault thins out long lists of
 * request numbers, the VOC and WAVE checks return the first problem as text or an empty string,
 * and ProblemLog gathers such texts.
 */
#include "tests/faults/fault_sweep.h"

#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "formats/bytes.h"
#include "formats/voc.h"
#include "formats/wave.h"

namespace faults {

namespace {

/// The processor time of the process so far, in seconds.
double processCpuSeconds() {
    // Processor time, unlike wall time, does not grow while the process waits or other processes
    // hold the machine, so the limit holds on a busy host.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Runs `bench` under `plan` and fails the test when the run took too long.
Outcome timedRun(FaultBench& bench, const std::string& where, const storage::FaultPlan& plan,
                 bool gather = true) {
    Outcome outcome = bench.run(plan, gather);
    if (outcome.cpuSeconds > kRunCpuSeconds) {
        // A non-fatal failure: the outcome is still returned, and the caller's check still sees
        // it.
        ADD_FAILURE() << where << ": the run took " << outcome.cpuSeconds << " s of processor time";
    }
    return outcome;
}

/// The whole of a file, read in one piece (the split case's files are 16 MiB).
Bytes readWhole(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    Bytes bytes(std::filesystem::file_size(path));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

FaultBench& sharedBench(const std::string& name, platform::EntryFunction entry,
                        Conversion (*make)()) {
    // The name alone is the key: a later call with a known name gets the existing bench, and its
    // `entry` and `make` are ignored.
    static std::map<std::string, std::unique_ptr<FaultBench>> benches;
    std::unique_ptr<FaultBench>& slot = benches[name];
    if (!slot) {
        slot = std::make_unique<FaultBench>(entry, make());
    }
    return *slot;
}

FaultBench::FaultBench(platform::EntryFunction entry, Conversion conversion)
    : entry_(entry), conversion_(std::move(conversion)) {
    // The source must lie in the sandbox before the clean run reads it. It is written only here;
    // clearOutputs leaves it in place between runs.
    sandbox_.writeFile(conversion_.sourceName, conversion_.source);
    clean_ = run(storage::FaultPlan{});
}

void FaultBench::clearOutputs() {
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.path(""))) {
        if (entry.path().filename() != conversion_.sourceName) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

Outcome FaultBench::run(const storage::FaultPlan& plan, bool gather) {
    // A file left by an earlier run would otherwise be taken for this run's target.
    clearOutputs();
    harness::RunOptions options;
    options.faults = plan;
    options.gather = gather;
    Outcome outcome;
    // The clock spans the program's run alone, not the clearing before it or the reading back of
    // files after it.
    const double start = processCpuSeconds();
    outcome.run = harness::runInProcess(entry_, sandbox_, conversion_.arguments, options);
    outcome.cpuSeconds = processCpuSeconds() - start;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.path(""))) {
        const std::string name = entry.path().filename().string();
        // is_regular_file follows links, so a link to a regular file needs the second test to
        // count as stray.
        if (!entry.is_regular_file() || entry.is_symlink()) {
            outcome.strayFiles.push_back(name);
        } else if (name == conversion_.sourceName) {
            // Stays false when the source is gone, since then no entry reaches this line.
            outcome.sourceUnchanged = readWhole(entry.path()) == conversion_.source;
        } else if (!outcome.target) {
            // Directory order is unspecified: with two outputs, either may become the target, and
            // the other is stray.
            outcome.target = readWhole(entry.path());
        } else {
            outcome.strayFiles.push_back(name);
        }
    }
    return outcome;
}

storage::FaultPlan planFor(storage::Operation operation, std::uint64_t nth,
                           storage::FaultKind kind) {
    storage::FaultPlan plan;
    // With 0 as its last field, a Short fault lets no byte of the request through.
    plan.faults.push_back(storage::Fault{operation, nth, kind, 0});
    return plan;
}

std::string describe(storage::Operation operation, std::uint64_t nth, storage::FaultKind kind) {
    // Indexed by the value of the operation, so the order must follow the enumerators of
    // storage::Operation.
    static const char* const names[] = {"open",    "read",       "write",  "seek",
                                        "close",   "allocation", "rename", "mode",
                                        "message", "pipe size",  "reserve"};
    return std::string(kind == storage::FaultKind::Fail ? "failed " : "short ") +
           names[static_cast<int>(operation)] + " #" + std::to_string(nth);
}

void sweepRequests(FaultBench& bench, storage::Operation operation, storage::FaultKind kind,
                   const std::vector<std::uint64_t>& requests, const RunCheck& check) {
    for (const std::uint64_t nth : requests) {
        const std::string where = describe(operation, nth, kind);
        check(where, nth, timedRun(bench, where, planFor(operation, nth, kind)));
    }
}

void sweepSourceEnds(FaultBench& bench, const std::vector<std::uint64_t>& reads,
                     const RunCheck& check) {
    for (const std::uint64_t nth : reads) {
        storage::FaultPlan cut;
        // Numbers count from 1: nth = 3 allows two reads, nth = 1 none. A 0 would wrap around to a
        // huge budget.
        cut.readBudget = nth - 1;
        const std::string where = "source ending after read #" + std::to_string(nth - 1);
        check(where, nth, timedRun(bench, where, cut));
    }
}

void sweepDiskFull(FaultBench& bench, const std::vector<std::uint64_t>& limits, std::uint64_t room,
                   bool gather, const RunCheck& check, ProblemLog& log) {
    const std::string writes = gather ? "" : " (no gathering)";
    for (const std::uint64_t limit : limits) {
        storage::FaultPlan plan;
        // Limits start at 1 for the same reason; a limit of 1 means a disk that holds nothing.
        plan.outputLimit = limit - 1;
        const std::string where =
            "disk full after " + std::to_string(limit - 1) + " bytes" + writes;
        check(where, limit - 1, timedRun(bench, where, plan, gather));
    }
    storage::FaultPlan exact;
    exact.outputLimit = room;
    const Outcome got = timedRun(bench, "disk exactly full" + writes, exact, gather);
    // The clean run gathered its writes, so with `gather` false this also demands the same file
    // from ungathered writes.
    if (got.run.status != bench.clean().run.status || got.target != bench.clean().target) {
        log.add("disk exactly full" + writes, "status " + std::to_string(got.run.status));
    }
}

std::uint64_t countOf(const storage::RequestCounts& counts, storage::Operation operation) {
    switch (operation) {
        case storage::Operation::Open:
            return counts.opens;
        case storage::Operation::Read:
            return counts.reads;
        case storage::Operation::Write:
            return counts.writes;
        case storage::Operation::Seek:
            return counts.seeks;
        case storage::Operation::Close:
            return counts.closes;
        case storage::Operation::Allocate:
            return counts.allocations;
        case storage::Operation::Rename:
            return counts.renames;
        case storage::Operation::Mode:
            return counts.modes;
        case storage::Operation::Message:
            return counts.messages;
        case storage::Operation::PipeSize:
            return counts.pipeSizes;
        case storage::Operation::Reserve:
            return counts.reserves;
    }
    return 0;
}

std::vector<std::uint64_t> requestsToFault(std::uint64_t total,
                                           const std::vector<std::uint64_t>& marks,
                                           std::uint64_t limitForAll, std::uint64_t stride,
                                           std::uint64_t radius) {
    // A set drops duplicates where neighbourhoods overlap and yields the numbers in rising order.
    // With the defaults and a total of 5,000 it holds 1 to 5, 1500, 3000, 4500 and 4996 to 5000.
    std::set<std::uint64_t> chosen;
    if (total <= limitForAll) {
        for (std::uint64_t n = 1; n <= total; ++n) {
            chosen.insert(n);
        }
    } else {
        auto around = [&](std::uint64_t centre) {
            // Subtracting only when the centre exceeds the radius avoids unsigned wrap: centre 3
            // with radius 4 starts at 1.
            for (std::uint64_t n = centre > radius ? centre - radius : 1; n <= centre + radius;
                 ++n) {
                if (n >= 1 && n <= total) {
                    chosen.insert(n);
                }
            }
        };
        around(1);
        around(total);
        for (const std::uint64_t mark : marks) {
            around(mark);
        }
        // The test of `stride` is part of the condition because a stride of 0 would keep n at 0
        // forever.
        for (std::uint64_t n = stride; stride > 0 && n < total; n += stride) {
            chosen.insert(n);
        }
    }
    return {chosen.begin(), chosen.end()};
}

std::string vocClaimsMissingBytes(const Bytes& voc, bool complete) {
    if (voc.size() < formats::kVocHeaderSize) {
        // An empty file claims nothing, so it passes unless a complete one is required.
        return voc.empty() && !complete ? std::string() : "a VOC header cut short";
    }
    if (!formats::isVocFile(voc)) {
        return "a VOC header that fails the recognition test";
    }
    std::size_t at = formats::kVocHeaderSize;
    while (at < voc.size()) {
        // The Terminator is a single byte without a length, so it must be recognised before a full
        // block header is demanded.
        if (voc[at] == 0) {
            return at + 1 == voc.size() ? std::string() : "bytes after the Terminator";
        }
        if (at + formats::kBlockHeaderSize > voc.size()) {
            return "a block header cut short at offset " + std::to_string(at);
        }
        const std::uint32_t length = formats::loadLe24(voc, at + 1);
        const std::size_t end = at + formats::kBlockHeaderSize + length;
        // A block that claims 100 bytes when 60 follow its header is reported as "claims 100
        // bytes, holds 60".
        if (end > voc.size()) {
            return "block of type " + std::to_string(voc[at]) + " at offset " + std::to_string(at) +
                   " claims " + std::to_string(length) + " bytes, holds " +
                   std::to_string(voc.size() - at - formats::kBlockHeaderSize);
        }
        at = end;
    }
    // Reached when the last block ends exactly at the end of the file, which is a fault only for a
    // complete file.
    return complete ? "no Terminator" : std::string();
}

std::string waveHeaderMismatch(const Bytes& wave) {
    if (wave.size() < formats::kWaveHeaderSize) {
        return "a WAVE header cut short (" + std::to_string(wave.size()) + " bytes)";
    }
    // The data tag at 38 implies an fmt body of 18 bytes: 12 + 8 + 18.
    if (!formats::tagAt(wave, 0, formats::kRiffTag) ||
        !formats::tagAt(wave, 8, formats::kWaveTag) ||
        !formats::tagAt(wave, 12, formats::kFmtTag) ||
        !formats::tagAt(wave, 38, formats::kDataTag)) {
        return "a WAVE header without its RIFF, WAVE, fmt or data tags";
    }
    const std::uint32_t riffSize = formats::loadLe32(wave, 4);
    const std::uint32_t dataSize = formats::loadLe32(wave, 42);
    const std::uint64_t present = wave.size() - formats::kWaveHeaderSize;
    // RIFF pads odd chunks to even length without counting the pad: data size 5 needs 6 bytes
    // present. The 64-bit sum keeps the largest size from wrapping to 0.
    const std::uint64_t padded = std::uint64_t{dataSize} + (dataSize & 1u);
    if (padded != present) {
        return "data size " + std::to_string(dataSize) + " with " + std::to_string(present) +
               " bytes present after the header";
    }
    // The RIFF size leaves out its own tag and size field: with those 6 bytes the file has 52 and
    // the field must say 44.
    if (std::uint64_t{riffSize} + 8 != wave.size()) {
        return "RIFF size " + std::to_string(riffSize) + " in a file of " +
               std::to_string(wave.size()) + " bytes";
    }
    return {};
}

Bytes waveData(const Bytes& wave) {
    if (wave.size() < formats::kWaveHeaderSize) {
        return {};
    }
    const std::uint32_t dataSize = formats::loadLe32(wave, 42);
    // A size field claiming more than the file holds is cut to the bytes present, so the iterators
    // stay in range.
    const std::size_t end =
        std::min<std::size_t>(wave.size(), formats::kWaveHeaderSize + std::size_t{dataSize});
    return Bytes(wave.begin() + formats::kWaveHeaderSize,
                 wave.begin() + static_cast<std::ptrdiff_t>(end));
}

bool isPrefix(const Bytes& prefix, const Bytes& whole) {
    // The size test must come first, as this form of std::equal reads `whole` without knowing its
    // end.
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

bool endsWith(const std::string& text, const std::string& tail) {
    // Without the size test, a longer tail would wrap the subtraction and compare would throw.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void ProblemLog::add(const std::string& where, const std::string& what) {
    ++count_;
    // Only the first eight texts are kept, while the count goes on.
    if (first_.size() < 8) {
        first_.push_back(where + ": " + what);
    }
}

std::string ProblemLog::report() const {
    if (count_ == 0) {
        return {};
    }
    std::string text = std::to_string(count_) + " problem(s); the first:\n";
    for (const std::string& line : first_) {
        text += "  " + line + "\n";
    }
    return text;
}

}  // namespace faults
