#include "core/MappedFile.h"

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "core/Exception.h"

namespace tessaly {

#ifdef _WIN32

TMappedFile::TMappedFile(const std::string& fileName) {
    const HANDLE file = OpenFileForReading(fileName);
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) ||
        static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
        ::CloseHandle(file);
        throw EFOpenError(fileName, EINVAL);
    }
    size_ = static_cast<size_t>(size.QuadPart);
    if (size_ != 0) {
        // The view keeps the file open; while it exists nobody can truncate the file under it.
        const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* view = mapping ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        const DWORD error = ::GetLastError();
        if (mapping) ::CloseHandle(mapping);
        if (!view) {
            ::CloseHandle(file);
            throw EFOpenError(fileName, ErrnoFromWindowsError(error));
        }
        data_ = static_cast<const uint8_t*>(view);
    }
    ::CloseHandle(file);
}

TMappedFile::~TMappedFile() {
    if (data_) ::UnmapViewOfFile(data_);
}

#else

TMappedFile::TMappedFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(fileName, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        throw EFOpenError(fileName, error);
    }
    size_ = static_cast<size_t>(st.st_size);
    if (size_ != 0) {
        void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw EFOpenError(fileName, error);
        }
        data_ = static_cast<const uint8_t*>(map);
    }
    ::close(fd);
}

TMappedFile::~TMappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

#endif

} // namespace tessaly
