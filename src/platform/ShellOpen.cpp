#include "platform/ShellOpen.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "core/WindowsApi.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;
#endif

#include <utility>

namespace tessaly::platform {

namespace {

TShellOpenHandler& Handler() {
    static TShellOpenHandler handler;
    return handler;
}

#ifdef _WIN32

// ShellExecuteW with the "open" verb in a normal window. The handler of a document type may be a
// shell extension that needs COM on this thread.
bool DesktopOpen(const std::string& path) {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) ::CoUninitialize();
    return reinterpret_cast<INT_PTR>(result) > 32;
}

#else

// How long the opener may take to give up. An opener that is still running then has found an
// application (it may stay in the foreground while that application runs).
constexpr int kVerdictMilliseconds = 3000;

// Runs "xdg-open path" detached and waits a short while for its verdict: a shell starts it in a
// background subshell and exits at once, so the opener is reparented, never left as a zombie;
// the subshell writes the opener's exit status into a pipe. A status other than 0 (no
// application for the type, no xdg-open at all) is a failure; no status in time is a success.
bool DesktopOpen(const std::string& path) {
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, verdict[1], 3);
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string script = "( xdg-open \"$1\" >/dev/null 2>&1 </dev/null 3>&-; echo $? >&3 ) >/dev/null 2>&1 & exit 0";
    std::string name = "sh";
    std::string argument = path;
    char* argv[] = {shell.data(), flag.data(), script.data(), name.data(), argument.data(), nullptr};
    pid_t child = 0;
    const bool started = ::posix_spawn(&child, shell.c_str(), &actions, nullptr, argv, environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(verdict[1]);
    if (started) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    bool opened = started;
    if (started) {
        std::string status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kVerdictMilliseconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;   // still opening: an application was found
            pollfd wait{verdict[0], POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[16];
            const ssize_t n = ::read(verdict[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {   // the whole status has arrived, or none will
                opened = !status.empty() && status.find_first_not_of("0\n") == std::string::npos;
                break;
            }
            status.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(verdict[0]);
    return opened;
}

#endif

} // namespace

bool ShellOpen(const std::string& path) {
    const TShellOpenHandler& handler = Handler();
    return handler ? handler(path) : DesktopOpen(path);
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

} // namespace tessaly::platform
