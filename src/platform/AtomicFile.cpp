#include "platform/AtomicFile.h"

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <vector>

#include "core/Exception.h"
#include "core/Format.h"
#include "platform/Paths.h"

namespace tessaly::platform {

namespace {

[[noreturn]] void Fail(const std::string& path, int osError) { throw EFCreateError(path, osError); }

// "FOLDER/.NAME." in front of the temporary file's unique end: in the target's folder, so that
// the final rename never crosses file systems.
std::string TemporaryPrefix(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return (folder.empty() ? std::string(".") + kPathDelimiter : folder) + "." + ExtractFileName(path) + ".";
}

#ifdef _WIN32

[[noreturn]] void FailWindows(const std::string& path, DWORD error) { Fail(path, ErrnoFromWindowsError(error)); }

// Creates a new temporary file beside the target; its name is returned in `name`.
HANDLE CreateTemporary(const std::string& path, std::wstring& name) {
    const std::string prefix = TemporaryPrefix(path);
    static LONG counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        const unsigned long long unique =
            (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64() ^
            (static_cast<unsigned long long>(::InterlockedIncrement(&counter)) * 0x9E3779B97F4A7C15ull);
        name = Widen(prefix + Format("%06llx", unique & 0xFFFFFF) + ".tmp");
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        error = ::GetLastError();
    }
    FailWindows(path, error);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, want, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

#else

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

#endif

} // namespace

#ifdef _WIN32

static void WriteAtomically(const std::string& path, std::span<const std::string_view> pieces) {
    std::wstring temp;
    const HANDLE file = CreateTemporary(path, temp);
    DWORD error = ERROR_SUCCESS;
    bool written = true;
    for (const std::string_view piece : pieces) written = written && WriteAll(file, piece);
    if (!written || !::FlushFileBuffers(file)) error = ::GetLastError();
    if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();

    const std::wstring target = Widen(path);
    if (error == ERROR_SUCCESS) {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                error = ::GetLastError();
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = ERROR_ACCESS_DENIED;
        } else {
            // The replaced file keeps its attributes and security. With a backup name a failure
            // midway leaves either both files as they were or the old one under the backup name,
            // which is then moved back.
            const std::wstring backup = temp + L".old";
            if (::ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                               nullptr)) {
                ::DeleteFileW(backup.c_str());
                // Windows carries the attributes over itself; Wine does not.
                const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
                if ((::GetFileAttributesW(target.c_str()) & kept) != (attributes & kept))
                    ::SetFileAttributesW(target.c_str(), attributes & (kept | FILE_ATTRIBUTE_READONLY));
            } else {
                error = ::GetLastError();
                if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
                    ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            }
        }
    }
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(temp.c_str());
        FailWindows(path, error);
    }
}

#else

static void WriteAtomically(const std::string& path, std::span<const std::string_view> pieces) {
    std::string temp = TemporaryPrefix(path) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(path, errno);

    struct stat existing;
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    int error = 0;
    bool written = ::fchmod(fd, mode) == 0;
    for (const std::string_view piece : pieces) written = written && WriteAll(fd, piece);
    if (!written || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        Fail(path, error);
    }
}

#endif

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    WriteAtomically(path, std::span<const std::string_view>(&bytes, 1));
}

void WriteFileAtomically(const std::string& path, std::span<const std::string> pieces) {
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    WriteAtomically(path, views);
}

} // namespace tessaly::platform
