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
#include <utility>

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

// Creates a new temporary file beside the target; its name is returned in `name`, the reason
// of a failure (INVALID_HANDLE_VALUE) in `error`.
HANDLE CreateTemporary(const std::string& path, std::wstring& name, DWORD& error) {
    const std::string prefix = TemporaryPrefix(path);
    static LONG counter = 0;
    error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        const unsigned long long unique =
            (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64() ^
            (static_cast<unsigned long long>(::InterlockedIncrement(&counter)) * 0x9E3779B97F4A7C15ull);
        name = Widen(prefix + Format("%06llx", unique & 0xFFFFFF) + ".tmp");
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        error = ::GetLastError();
    }
    name.clear();
    return INVALID_HANDLE_VALUE;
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

TAtomicFileWriter::TAtomicFileWriter(std::string path) : path_(std::move(path)) {
    DWORD error = ERROR_SUCCESS;
    file_ = CreateTemporary(path_, temp_, error);
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        error_ = error;
    }
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (file_) ::CloseHandle(file_);
    if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
}

void TAtomicFileWriter::Write(std::string_view bytes) {
    if (error_ == 0 && file_ && !WriteAll(file_, bytes)) error_ = ::GetLastError();
}

void TAtomicFileWriter::Commit() {
    DWORD error = error_;
    if (error == ERROR_SUCCESS && !::FlushFileBuffers(file_)) error = ::GetLastError();
    if (file_ && !::CloseHandle(file_) && error == ERROR_SUCCESS) error = ::GetLastError();
    file_ = nullptr;

    const std::wstring target = Widen(path_);
    if (error == ERROR_SUCCESS) {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!::MoveFileExW(temp_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                error = ::GetLastError();
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = ERROR_ACCESS_DENIED;
        } else {
            // The replaced file keeps its attributes and security. With a backup name a failure
            // midway leaves either both files as they were or the old one under the backup name,
            // which is then moved back.
            const std::wstring backup = temp_ + L".old";
            if (::ReplaceFileW(target.c_str(), temp_.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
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
        if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
        temp_.clear();
        FailWindows(path_, error);
    }
    temp_.clear();   // it is the target now
}

#else

TAtomicFileWriter::TAtomicFileWriter(std::string path) : path_(std::move(path)) {
    temp_ = TemporaryPrefix(path_) + "XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        error_ = errno;
        temp_.clear();
        return;
    }
    struct stat existing;
    const mode_t mode = ::stat(path_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    if (::fchmod(fd_, mode) != 0) error_ = errno;
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TAtomicFileWriter::Write(std::string_view bytes) {
    if (error_ != 0 || fd_ < 0) return;
    if (!WriteAll(fd_, bytes)) {
        error_ = errno;
        return;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // Starts putting the piece on the disk now, while the next pieces are made, so that the
    // flush at the commit has little left to wait for. Only a hint: its failure changes nothing.
    ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
#endif
    written_ += bytes.size();
}

void TAtomicFileWriter::Commit() {
    int error = error_;
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (fd_ >= 0 && ::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        Fail(path_, error);
    }
    temp_.clear();   // it is the target now
}

#endif

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    TAtomicFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

} // namespace tessaly::platform
