#pragma once
// Replacing a file so that a crash, a full disk or a refused write never leaves a truncated or
// half-written file behind: the bytes go to a temporary file in the target's folder, which
// replaces the target only when everything was written and flushed to the disk (Linux: rename;
// Windows: ReplaceFileW over an existing file, MoveFileExW with write-through otherwise).

#include <string>
#include <string_view>

namespace tessaly::platform {

// Writes `bytes` as the new content of `path`. A new file gets the usual permissions (Linux:
// 0666 less the umask), a replaced one keeps its own (Windows: its attributes and security; a
// read-only file is not replaced). Failure: EFCreateError "Cannot create file "%s". %s"; the
// target is then untouched and no temporary file remains.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same for a content written piece by piece as it is made. Every failure is kept, not
// thrown, until Commit: a caller can go on making the content and then decide what to report.
// Without a Commit the temporary file is removed and the target stays as it was.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(std::string path);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    void Write(std::string_view bytes);   // appends; nothing more once a write has failed
    void Commit();                        // the target replaced, or EFCreateError as above

private:
    std::string path_;
#ifdef _WIN32
    void* file_ = nullptr;   // the temporary file's HANDLE
    std::wstring temp_;
    unsigned long error_ = 0;
#else
    int fd_ = -1;
    std::string temp_;
    int error_ = 0;
    unsigned long long written_ = 0;
#endif
};

} // namespace tessaly::platform
