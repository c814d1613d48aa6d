#include "core/Stream.h"

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Exception.h"

namespace tessaly {

void TStream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Exception("Stream read error");
}

static int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position : size;
    if (offset < 0 && base < -offset) return 0;
    if (offset > 0 && base > INT64_MAX - offset) return INT64_MAX;
    return base + offset;
}

TMemoryStream::TMemoryStream(std::vector<uint8_t> owned) : owned_(std::move(owned)), data_(owned_) {}

TMemoryStream::TMemoryStream(std::span<const uint8_t> borrowed) : data_(borrowed) {}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (position_ >= data_.size()) return 0;
    const size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    position_ = static_cast<size_t>(
        SeekTarget(static_cast<int64_t>(position_), static_cast<int64_t>(data_.size()), offset, origin));
    return static_cast<int64_t>(position_);
}

#ifdef _WIN32

TFileStream::TFileStream(const std::string& fileName) {
    const HANDLE file = OpenFileForReading(fileName);
    file_ = reinterpret_cast<intptr_t>(file);
    LARGE_INTEGER size{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size)) size_ = size.QuadPart;
}

TFileStream::~TFileStream() {
    if (file_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file_));
}

size_t TFileStream::Read(void* buffer, size_t count) {
    size_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
        // A read at an explicit offset, as pread does; the handle's own position is not used.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position_));
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position_) >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(reinterpret_cast<HANDLE>(file_), out + total, want, &got, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
            throw Exception(std::string("Stream read error: ") + std::strerror(ErrnoFromWindowsError(error)));
        }
        if (got == 0) break;
        total += got;
        position_ += got;
    }
    return total;
}

#else

TFileStream::TFileStream(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(fileName, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw EFOpenError(fileName, error);
    }
    file_ = fd;
    size_ = S_ISREG(st.st_mode) ? st.st_size : 0;
}

TFileStream::~TFileStream() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
}

size_t TFileStream::Read(void* buffer, size_t count) {
    size_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
        const ssize_t n = ::pread(static_cast<int>(file_), out + total, count - total, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception(std::string("Stream read error: ") + std::strerror(errno));
        if (n == 0) break;
        total += static_cast<size_t>(n);
        position_ += n;
    }
    return total;
}

#endif

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
}

std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
    TFileStream file(fileName);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

} // namespace tessaly
