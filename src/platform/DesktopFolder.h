#pragma once
// The current user's desktop folder. On Windows it is the shell's known folder (the "Desktop"
// value of the user's "Shell Folders" registry key when the shell cannot say); on Linux it is
// the XDG desktop folder (XDG_DESKTOP_DIR in user-dirs.dirs, $HOME/Desktop when that names none).

#include <functional>
#include <string>

namespace tessaly::platform {

// The folder without a trailing delimiter; empty when it cannot be found or does not exist.
std::string DesktopFolder();

// Replaces what DesktopFolder does (tests give the program a desktop of their own); returns the
// previous handler. An empty handler restores the system's.
using TDesktopFolderHandler = std::function<std::string()>;
TDesktopFolderHandler SetDesktopFolderHandler(TDesktopFolderHandler handler);

} // namespace tessaly::platform
