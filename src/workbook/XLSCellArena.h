#pragma once
// Memory for one cell store's row data. Loading a sheet fills its blocks one after the other, so
// the store cuts their buffers in order from large chunks, and the buffer being filled (the last
// one cut) grows where it lies: no copying as it grows, no allocator call per few cells, and
// the memory of a large sheet comes in large pieces (on Linux in huge pages where the system
// offers them, which spares the system one page fault per 4 KiB). Internal to the workbook model.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace tessaly::cellcode {

class CellArena {
public:
    CellArena() = default;
    ~CellArena();
    CellArena(const CellArena&) = delete;
    CellArena& operator=(const CellArena&) = delete;

    // A new space of `size` bytes (more than 0), 8-aligned.
    uint8_t* Allocate(size_t size);
    // Makes the space at `p` (of `size` bytes) `newSize` bytes long where it lies; possible only
    // for the space cut last, while its chunk has room.
    bool GrowInPlace(uint8_t* p, size_t size, size_t newSize);
    // The bytes the space cut last could still grow by in place (0 for any other space).
    size_t RoomAfter(const uint8_t* p, size_t size) const;
    // Gives up the end of a space (beyond `newSize`) or the whole of it (newSize 0). A chunk
    // whose spaces are all given up is returned to the system.
    void Shrink(uint8_t* p, size_t size, size_t newSize);
    void Free(uint8_t* p, size_t size) { Shrink(p, size, 0); }

    size_t LiveBytes() const { return live_; }   // in spaces not given up
    size_t HeldBytes() const;                    // in chunks

private:
    struct Chunk {
        uint8_t* Base = nullptr;
        size_t Size = 0;
        size_t Used = 0;    // bytes cut from the front
        size_t Live = 0;    // of them, bytes not given up
        bool Mapped = false;
    };

    static size_t Round(size_t n) { return (n + 7) & ~size_t{7}; }
    void Clear();   // returns every chunk to the system
    size_t ChunkOf(const uint8_t* p) const;   // index in chunks_
    void NewChunk(size_t atLeast);
    static void Release(Chunk& chunk);

    std::vector<Chunk> chunks_;   // by address
    size_t current_ = 0;          // the chunk cut from (valid while chunks_ is not empty)
    size_t nextSize_ = 0;         // size of the next chunk; doubles up to a limit
    size_t live_ = 0;
};

// A growable byte buffer for the cell data; new bytes are left uninitialised, since the store
// writes them at once. Its memory comes from the C heap (realloc, which can often extend in
// place), or from the store's arena once UseArena has named one: there the buffer cut last grows
// where it lies, a little beyond each need, and any other grows geometrically into new space.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(CellArena* arena) : arena_(arena) {}
    ~ByteBuffer() { Free(); }
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)), arena_(std::exchange(other.arena_, nullptr)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(arena_, other.arena_);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Takes memory from `arena` from now on; only while the buffer holds none.
    void UseArena(CellArena* arena) {
        if (!data_) arena_ = arena;
    }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    void resize(size_t n) {
        if (n > capacity_) Grow(n);
        size_ = n;
    }
    void reserve(size_t n) {
        if (n > capacity_) Reallocate(n);
    }
    void assign(const uint8_t* first, const uint8_t* last) {
        const auto n = static_cast<size_t>(last - first);
        if (n > capacity_) Reallocate(n);
        if (n) std::memmove(data_, first, n);
        size_ = n;
    }
    void append(const uint8_t* bytes, size_t n) {
        const size_t at = size_;
        resize(size_ + n);
        if (n) std::memcpy(data_ + at, bytes, n);
    }
    void shrink_to_fit() {
        if (capacity_ == size_) return;
        if (size_ == 0) {
            Free();
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        if (arena_) {
            arena_->Shrink(data_, capacity_, size_);
            capacity_ = size_;
            return;
        }
        Reallocate(size_);
    }

private:
    // Bytes beyond the need that a buffer growing in place takes at once.
    static constexpr size_t kInPlaceSlack = 256;

    void Grow(size_t n) {
        if (arena_ && data_) {
            const size_t room = arena_->RoomAfter(data_, capacity_);
            if (room >= n - capacity_) {
                const size_t grown = std::min(capacity_ + room, n + kInPlaceSlack);
                arena_->GrowInPlace(data_, capacity_, grown);
                capacity_ = grown;
                return;
            }
        }
        Reallocate(std::max(n, capacity_ + capacity_ / 2 + 16));
    }
    void Reallocate(size_t capacity) {
        if (arena_) {
            uint8_t* moved = arena_->Allocate(capacity);
            if (size_) std::memcpy(moved, data_, size_);
            Free();
            data_ = moved;
            capacity_ = capacity;
            return;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
        if (!grown) throw std::bad_alloc();
        data_ = grown;
        capacity_ = capacity;
    }
    void Free() {
        if (!data_) return;
        if (arena_)
            arena_->Free(data_, capacity_);
        else
            std::free(data_);
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    CellArena* arena_ = nullptr;
};

} // namespace tessaly::cellcode
