#pragma once
// The shell's "open" verb: open a document or a folder with the application the desktop
// associates with its type (ShellExecuteW on Windows, xdg-open on Linux), without waiting for
// that application.

#include <functional>
#include <string>

namespace tessaly::platform {

// Asks the desktop to open `path`; false when it cannot: no application for the type, no
// opener, a path that does not exist. Errors of the application once started are not reported.
bool ShellOpen(const std::string& path);

// Replaces what ShellOpen does (tests observe the requests instead of launching anything);
// returns the previous handler. An empty handler restores the desktop's.
using TShellOpenHandler = std::function<bool(const std::string& path)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);

} // namespace tessaly::platform
