/*
 * Splits paths into folder, name and extension parts, and asks the system about files and folders.
 * ExtractFilePath, ExtractFileName and ChangeFileExt all use LastDelimiter, so they agree on where
 * the name part starts. The existence tests, executable lookup and full-path expansion are written
 * once for Windows and once for Linux, and on both an empty path counts as nonexistent.
 */
#include "platform/Paths.h"

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <vector>

namespace tessaly::platform {

namespace {

size_t LastDelimiter(std::string_view path) {
#ifdef _WIN32
    // Windows also splits at "/" and at the drive colon, so "C:name.txt" gives "C:" and
    // "name.txt".
    return path.find_last_of("\\/:");
#else
    return path.find_last_of(kPathDelimiter);
#endif
}

} // namespace

std::string ExtractFilePath(std::string_view path) {
    const size_t at = LastDelimiter(path);
    // The delimiter is kept: "a/b/c.txt" gives "a/b/".
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
    const size_t at = LastDelimiter(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    const size_t nameStart = ExtractFilePath(path).size();
    const size_t dot = path.find_last_of('.');
    // A dot inside the folder part is no extension. For "dir.v2/name" with ".ini", the dot at 3
    // lies before the name start 7, giving "dir.v2/name.ini"; "a/b.txt" gives "a/b.ini".
    const size_t end = (dot != std::string_view::npos && dot >= nameStart) ? dot : path.size();
    std::string result(path.substr(0, end));
    result += extension;
    return result;
}

#ifdef _WIN32

namespace {

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(Widen(path).c_str());
}

} // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::string ExecutableFile() {
    std::vector<wchar_t> buffer(MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when it had to cut the path, so only a
    // shorter result is complete. The buffer grows 260, 1040, 4160 and so on, for up to six tries.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 4);   // cut: the path is longer
    }
    return {};
}

std::string ExpandFileName(const std::string& path) {
    const std::wstring wide = Widen(path);
    // The first call, with no buffer, returns the size needed including the terminating NUL. A
    // second result as large as the buffer means the path changed in between, and the input is
    // returned unchanged.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::vector<wchar_t> buffer(size + 1);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    return n == 0 || n >= buffer.size() ? path : Narrow(std::wstring_view(buffer.data(), n));
}

#else

bool FileExists(const std::string& path) {
    struct stat info;
    // stat follows symlinks, so a link to a folder counts as a folder and a dangling link does not
    // exist.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutableFile() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // readlink writes no NUL and cuts without notice. A result that fills the buffer may be
        // cut, so it is retried with twice the space, up to 32768 bytes.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

std::string ExpandFileName(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    // lexically_normal removes "." and ".." by text alone, without following symlinks. A failed
    // absolute leaves full empty, and path is returned.
    return full.empty() ? path : full.lexically_normal().string();
}

#endif

} // namespace tessaly::platform
