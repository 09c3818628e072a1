#pragma once
// Inputs for the reader tests: the same bytes in memory, in a regular file and through a
// pipe fed by a thread, so that each reader is checked where it can seek and where it cannot.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sonconv/io/byte_source.h"
#include "sonconv/report/problems.h"
#include "storage/fault_storage.h"
#include "storage/storage_posix.h"

namespace sonconv::testing {

enum class InputKind { Memory, File, Pipe };

/// Keeps every warning, for a test to look at.
struct WarningList : WarningSink {
    std::vector<Warning> all;
    void warn(Warning warning) override { all.push_back(std::move(warning)); }
    std::vector<Message> kinds() const {
        std::vector<Message> kinds;
        for (const Warning& warning : all) {
            kinds.push_back(warning.kind);
        }
        return kinds;
    }
};

inline const char* inputKindName(InputKind kind) {
    switch (kind) {
        case InputKind::Memory:
            return "Memory";
        case InputKind::File:
            return "File";
        case InputKind::Pipe:
            return "Pipe";
    }
    return "?";
}

/// Holds the descriptor and the feeding thread of one test input.
class TestInput {
  public:
    /// A `plan` puts the requests of a file or pipe input under that fault plan.
    TestInput(InputKind kind, const std::vector<std::uint8_t>& bytes,
              std::size_t bufferSize = ByteSource::kDefaultBufferSize,
              std::optional<storage::FaultPlan> plan = std::nullopt)
        : bytes_(bytes) {
        if (kind == InputKind::Memory) {
            source_.emplace(ByteSource::fromMemory(bytes_));
            return;
        }
        if (kind == InputKind::File) {
            char name[] = "/tmp/sonconv-input-XXXXXX";
            fd_ = mkstemp(name);
            unlink(name);
            std::size_t done = 0;
            while (done < bytes_.size()) {
                const ssize_t n = ::write(fd_, bytes_.data() + done, bytes_.size() - done);
                if (n <= 0) {
                    std::abort();
                }
                done += static_cast<std::size_t>(n);
            }
            lseek(fd_, 0, SEEK_SET);
        } else {
            int ends[2];
            if (pipe(ends) != 0) {
                std::abort();
            }
            fd_ = ends[0];
            const int writeEnd = ends[1];
            feeder_ = std::thread([this, writeEnd] {
                std::size_t done = 0;
                while (done < bytes_.size()) {
                    // Small pieces, so that reads come back short as they do from real pipes.
                    const std::size_t piece = std::min<std::size_t>(bytes_.size() - done, 997);
                    const ssize_t n = ::write(writeEnd, bytes_.data() + done, piece);
                    if (n <= 0) {
                        break;
                    }
                    done += static_cast<std::size_t>(n);
                }
                close(writeEnd);
            });
        }
        // The descriptor as the storage's standard input, read through a handle as the command
        // reads "-".
        storage::PosixStorageConfig config;
        config.inputFd = fd_;
        storage_.emplace(config);
        storage::Storage* reached = &*storage_;
        if (plan) {
            faults_.emplace(*storage_, std::move(*plan));
            reached = &*faults_;
        }
        source_.emplace(ByteSource::fromStorage(
            *reached, reached->openStream(storage::Stream::Input), bufferSize));
    }
    TestInput(const TestInput&) = delete;
    TestInput& operator=(const TestInput&) = delete;
    ~TestInput() {
        source_.reset();
        faults_.reset();
        storage_.reset();
        if (fd_ >= 0) {
            close(fd_);  // a feeder blocked on a full pipe sees EPIPE and ends
        }
        if (feeder_.joinable()) {
            feeder_.join();
        }
    }

    ByteSource& source() { return *source_; }

  private:
    std::vector<std::uint8_t> bytes_;
    int fd_ = -1;
    std::thread feeder_;
    std::optional<storage::PosixStorage> storage_;
    std::optional<storage::FaultStorage> faults_;
    std::optional<ByteSource> source_;
};

}  // namespace sonconv::testing
