#include <cstddef>

#include "os/diagnostics.h"
#include "os/wide_names.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

LURVO_BEGIN_NAMESPACE
namespace detail::os {
namespace {

// The pieces are WTF-8 (a path as the argument list held it) and ASCII. A console is written in
// UTF-16 with WriteConsoleW, which shows every name right whatever the console's code page; a
// file or a pipe gets UTF-8. Either way each line feed goes out as carriage return and line
// feed, as a text-mode stream writes it, so an ASCII message keeps exactly its old bytes; and an
// unpaired surrogate, which no display can show, is shown as U+FFFD.
//
// The line is assembled in a buffer on the stack and written when it is full and at its end: a
// line of ordinary length goes out in one write.
constexpr std::size_t buffer_size = 2048;

std::size_t encode(char32_t value, wchar_t* out) noexcept {
    return write_utf16(value, out);
}

std::size_t encode(char32_t value, char* out) noexcept {
    return write_utf8(value, out);
}

void write_units(HANDLE console, const wchar_t* units, std::size_t size) noexcept {
    DWORD written = 0;
    ::WriteConsoleW(console, units, static_cast<DWORD>(size), &written, nullptr);
}

void write_units(HANDLE stream, const char* bytes, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!::WriteFile(stream, bytes + done, static_cast<DWORD>(size - done), &written,
                         nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

// Units of the message's encoding (wchar_t for a console, char for UTF-8), written to `stream`
// whenever the next code point might not fit and at the end of the line.
template <typename Unit>
class Line {
  public:
    explicit Line(HANDLE stream) noexcept : stream_(stream) {}

    void put(char32_t value) noexcept {
        if (size_ + 4 > buffer_size) {  // a code point takes at most 4 units of either
            flush();
        }
        size_ += encode(value, units_ + size_);
    }

    void flush() noexcept {
        if (size_ > 0) {
            write_units(stream_, units_, size_);
        }
        size_ = 0;
    }

  private:
    HANDLE stream_;
    Unit units_[buffer_size]{};
    std::size_t size_ = 0;
};

template <typename Unit>
void write_shown(std::initializer_list<std::string_view> pieces, HANDLE stream) noexcept {
    Line<Unit> line(stream);
    for (const std::string_view piece : pieces) {
        for (std::size_t at = 0; at < piece.size();) {
            const CodePoint point = read_code_point(piece, at);
            at += point.size;
            if (point.value == U'\n') {
                line.put(U'\r');
            }
            line.put(is_surrogate(point.value) ? replacement_character : point.value);
        }
    }
    line.flush();
}

}  // namespace

void write_error_line(std::initializer_list<std::string_view> pieces) noexcept {
    // The standard error handle as the process was started with it; the C runtime's stderr
    // writes to the same handle, unbuffered, so nothing of it can be pending here.
    const HANDLE stream = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(stream, &mode)) {
        write_shown<wchar_t>(pieces, stream);
    } else {
        write_shown<char>(pieces, stream);
    }
}

}  // namespace detail::os
LURVO_END_NAMESPACE
