#pragma once
// Calling the Windows API from a program that holds its text in UTF-8: every string goes to the
// wide (UTF-16) functions, never through the ANSI code page. Windows only.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace tessaly {

std::wstring Widen(std::string_view utf8);      // invalid UTF-8 becomes U+FFFD
std::string Narrow(std::wstring_view wide);     // a lone surrogate becomes U+FFFD

// The C library's error number for a Windows error code, so that failures read and are told
// apart as on Linux ("No such file or directory", "Permission denied"; EBUSY for a file another
// program holds). EIO for anything unusual.
int ErrnoFromWindowsError(unsigned long error);

// Opens an existing file for reading, sharing it with every other reader and writer (a workbook
// open in Excel or WPS can still be read). EFOpenError when it cannot be opened or is a folder.
void* OpenFileForReading(const std::string& fileName);

} // namespace tessaly

#endif
