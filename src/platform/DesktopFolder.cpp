/*
 * Finds the user's desktop folder, either through a replaceable handler or through the platform's
 * own lookup. The handler lives in one function-local static; while it tests true, DesktopFolder
 * asks it instead of the system. SetDesktopFolderHandler returns the previous handler so that a
 * caller can put it back. Windows asks the shell's known folder, then the registry's Shell Folders
 * value. Linux reads XDG_DESKTOP_DIR from user-dirs.dirs, else uses $HOME/Desktop. A folder that
 * does not exist gives an empty string.
 */
#include "platform/DesktopFolder.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "core/WindowsApi.h"
#include "platform/Registry.h"
#else
#include <cstdlib>
#include <fstream>
#include <string_view>
#endif

#include <utility>

#include "platform/Paths.h"

namespace tessaly::platform {

namespace {

TDesktopFolderHandler& Handler() {
    static TDesktopFolderHandler handler;
    return handler;
}

#ifdef _WIN32

// The shell's known folder; the older "Shell Folders" value of the user's registry when the
// shell cannot say.
std::string SystemDesktop() {
    std::string folder;
    PWSTR path = nullptr;
    // The path buffer is freed below whether or not the shell call succeeded.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path)) && path) folder = Narrow(path);
    ::CoTaskMemFree(path);
    if (folder.empty()) {
        TRegistry registry;
        registry.RootKey = TRegistryRoot::CurrentUser;
        if (registry.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
            folder = registry.ReadString("Desktop");
    }
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return DirectoryExists(folder) ? folder : std::string();
}

#else

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The value of XDG_DESKTOP_DIR="..." with $HOME expanded and shell escapes removed; empty when
// the file or the line is missing.
std::string ReadUserDirsEntry(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    const std::string_view key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        // Leading blanks are allowed; any line not starting with the key, comments included, is
        // skipped.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string_view value = std::string_view(line).substr(start + key.size());
        // Trailing blanks and a carriage return are dropped, so files with CRLF line ends still
        // match.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        // An unquoted value gives an empty result, so the caller falls back to $HOME/Desktop.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
        value = value.substr(1, value.size() - 2);
        std::string path;
        // "$HOME/Bureau" with HOME=/home/user gives /home/user/Bureau.
        if (value.substr(0, 5) == "$HOME") {
            path = home;
            value.remove_prefix(5);
        } else if (value.empty() || value.front() != '/') {
            return {};   // only absolute paths and paths below $HOME are allowed
        }
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            path.push_back(value[i]);
        }
        return path;
    }
    return {};
}

// The XDG desktop folder, $HOME/Desktop when user-dirs.dirs names none.
std::string SystemDesktop() {
    const std::string home = Environment("HOME");
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with no HOME,
    // user-dirs.dirs is not read.
    if (config.empty() || config.front() != '/') config = home.empty() ? std::string() : home + "/.config";

    std::string folder = config.empty() ? std::string() : ReadUserDirsEntry(config + "/user-dirs.dirs", home);
    if (folder.empty() && !home.empty()) folder = home + "/Desktop";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are trimmed above, but a lone "/" is kept.
    return DirectoryExists(folder) ? folder : std::string();
}

#endif

} // namespace

std::string DesktopFolder() {
    const TDesktopFolderHandler& handler = Handler();
    return handler ? handler() : SystemDesktop();
}

TDesktopFolderHandler SetDesktopFolderHandler(TDesktopFolderHandler handler) {
    // The previous handler is returned, so a test can set its own and restore the old one
    // afterwards.
    return std::exchange(Handler(), std::move(handler));
}

} // namespace tessaly::platform
