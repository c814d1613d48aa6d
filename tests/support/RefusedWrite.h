#pragma once
// Makes replacing an existing file fail for the lifetime of the object, as the systems make it
// fail for a clerk. Linux: a file size limit smaller than the new content, as a full disk gives
// (the signal the kernel sends for it is ignored). Windows: another program holding the file open
// without sharing it, as an editor does.

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <sys/resource.h>

#include <csignal>
#endif

#include <cstddef>
#include <string>

namespace tessaly::test {

class RefusedWrite {
public:
#ifdef _WIN32
    RefusedWrite(const std::string& target, size_t /*bytes*/)
        : file_(::CreateFileW(Widen(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~RefusedWrite() {
        if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    }
    bool Holds() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_;
#else
    RefusedWrite(const std::string& /*target*/, size_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~RefusedWrite() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool Holds() const { return true; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
#endif

public:
    RefusedWrite(const RefusedWrite&) = delete;
    RefusedWrite& operator=(const RefusedWrite&) = delete;
};

} // namespace tessaly::test
