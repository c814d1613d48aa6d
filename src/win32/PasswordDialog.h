#pragma once
// The password question of the native window: a small modal dialog with the prompt, a masked
// edit field (ES_PASSWORD) and OK/Cancel, built from a template in memory.

#include <windows.h>

#include <string>

namespace tessaly::win32 {

// Shows the dialog over `owner`; true with the typed password (UTF-8) after OK, false after
// Cancel or closing the dialog.
bool AskPasswordDialog(HWND owner, const std::string& prompt, std::string& password);

} // namespace tessaly::win32
