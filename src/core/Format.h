#pragma once
// printf-style formatting into a std::string (the message texts are printf patterns).

#include <string>

// MinGW's GCC would check the patterns against Microsoft's printf; the C library it links
// formats like GNU's (%zu, %lld).
#if defined(__MINGW32__) && !defined(__clang__)
#define TESSALY_PRINTF_CHECK gnu_printf
#else
#define TESSALY_PRINTF_CHECK printf
#endif

namespace tessaly {

std::string Format(const char* pattern, ...) __attribute__((format(TESSALY_PRINTF_CHECK, 1, 2)));

} // namespace tessaly
