/*
 * Returns the program's arguments as UTF-8. On Windows they come from the wide command line split
 * by CommandLineToArgvW and narrowed; otherwise, or when that split fails, argv is copied as it
 * is.
 */
#include "platform/CommandLine.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "core/WindowsApi.h"
#endif

namespace tessaly::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
        ::LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tessaly::platform
