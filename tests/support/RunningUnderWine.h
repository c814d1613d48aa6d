#pragma once
// Whether a Windows test runs under Wine rather than on Windows: the few places where Wine's
// answers differ from Windows' say so and check what Wine gives.

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessaly::test {

inline bool RunningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace tessaly::test
