#include "platform/StandardStreams.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "core/WindowsApi.h"
#endif

namespace tessaly::platform {

#ifdef _WIN32

namespace {

// A buffer in front of one standard handle: bytes as they are to a file or pipe, UTF-16 to a
// console. A UTF-8 sequence cut by the end of the buffer waits for its remaining bytes.
class TStandardHandleBuffer final : public std::streambuf {
public:
    explicit TStandardHandleBuffer(DWORD which) : handle_(::GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
        setp(buffer_, buffer_ + sizeof buffer_);
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain(false)) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    int sync() override { return Drain(true) ? 0 : -1; }

private:
    // Writes what the buffer holds; a console keeps an incomplete last character unless `all`.
    bool Drain(bool all) {
        size_t length = static_cast<size_t>(pptr() - pbase());
        size_t keep = 0;
        if (console_ && !all) keep = IncompleteTail(length);
        const bool written = console_ ? WriteConsole(length - keep) : WriteBytes(length - keep);
        std::char_traits<char>::move(buffer_, buffer_ + length - keep, keep);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(keep));
        return written;
    }

    // How many bytes at the end start a UTF-8 sequence that is not complete yet.
    size_t IncompleteTail(size_t length) const {
        for (size_t back = 1; back <= 3 && back <= length; ++back) {
            const auto byte = static_cast<unsigned char>(buffer_[length - back]);
            if ((byte & 0xC0) == 0x80) continue;   // a continuation byte: look further back
            const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return needed > back ? back : 0;
        }
        return 0;
    }

    bool WriteBytes(size_t length) {
        size_t done = 0;
        while (done < length) {
            DWORD written = 0;
            if (!::WriteFile(handle_, buffer_ + done, static_cast<DWORD>(length - done), &written, nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        return true;
    }

    bool WriteConsole(size_t length) {
        const std::wstring text = Widen(std::string_view(buffer_, length));
        size_t done = 0;
        while (done < text.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
            if (!::WriteConsoleW(handle_, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
            done += written;
        }
        return true;
    }

    HANDLE handle_;
    bool console_ = false;
    char buffer_[64 * 1024];
};

} // namespace

void UseUtf8StandardStreams() {
    // The C runtime's own streams write bytes unchanged too (no "\r" before "\n").
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Never destroyed: the streams are flushed once more when the program ends.
    static auto* out = new TStandardHandleBuffer(STD_OUTPUT_HANDLE);
    static auto* err = new TStandardHandleBuffer(STD_ERROR_HANDLE);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
}

#else

void UseUtf8StandardStreams() {}

#endif

} // namespace tessaly::platform
