#pragma once
// A page-aligned byte buffer for read-ahead and write gathering, and the copy both use.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace storage {

/// The alignment of the read-ahead and gathering buffers.
inline constexpr std::size_t kPageBytes = 4096;

/// Copies `size` bytes with memcpy in pieces of at most 2 KiB. The C library moves larger
/// blocks with the string-move instruction, which on some processors runs about twenty times
/// slower when the target lies a few bytes past the source within a page; pieces of 2 KiB stay
/// on its vector loop, which is as fast for any placement.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    while (size > kPiece) {
        std::memcpy(to, from, kPiece);
        to += kPiece;
        from += kPiece;
        size -= kPiece;
    }
    if (size != 0) {  // an empty vector's data() may be null, which memcpy must not see
        std::memcpy(to, from, size);
    }
}

/// A byte buffer whose first byte starts a page. The system copies between its page cache and
/// a buffer at full speed only when both lie alike within their pages: a buffer 16 bytes past
/// a page boundary makes large reads two to three times slower on processors whose
/// string-move instruction slows down when the target lies just past the source. The storage
/// is obtained on first use and kept until the handle is closed.
class PageBuffer {
  public:
    PageBuffer() = default;
    // A copy would place the bytes at another offset from its own page boundary.
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&&) noexcept = default;
    PageBuffer& operator=(PageBuffer&&) noexcept = default;

    std::uint8_t* data() { return storage_.data() + alignedOffset(); }
    const std::uint8_t* data() const { return storage_.data() + alignedOffset(); }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    void clear() { used_ = 0; }
    /// Sets the number of bytes in use, at most the capacity.
    void resize(std::size_t used) { used_ = used; }
    std::size_t capacity() const {
        return storage_.size() < kPageBytes ? 0 : storage_.size() - (kPageBytes - 1);
    }
    /// Makes room for `capacity` bytes, keeping those in use.
    void reserve(std::size_t capacity) {
        if (capacity <= this->capacity()) {
            return;
        }
        PageBuffer larger;
        larger.storage_.resize(capacity + kPageBytes - 1);
        copyBytes(larger.data(), data(), used_);
        larger.used_ = used_;
        *this = std::move(larger);
    }
    /// Appends `size` bytes; the capacity must have room for them.
    void append(const std::uint8_t* bytes, std::size_t size) {
        copyBytes(data() + used_, bytes, size);
        used_ += size;
    }

  private:
    std::size_t alignedOffset() const {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        return (kPageBytes - address % kPageBytes) % kPageBytes;
    }

    std::vector<std::uint8_t> storage_;
    std::size_t used_ = 0;
};

}  // namespace storage
