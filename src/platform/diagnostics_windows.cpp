#include <cstddef>

#include "platform/diagnostics.h"
#include "platform/wide_names.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lurvo::platform {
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

class ConsoleLine {
  public:
    explicit ConsoleLine(HANDLE console) noexcept : console_(console) {}

    void put(char32_t value) noexcept {
        if (size_ + 2 > buffer_size) {
            flush();
        }
        size_ += write_utf16(value, units_ + size_);
    }

    void flush() noexcept {
        DWORD written = 0;
        if (size_ > 0) {
            ::WriteConsoleW(console_, units_, static_cast<DWORD>(size_), &written, nullptr);
        }
        size_ = 0;
    }

  private:
    HANDLE console_;
    wchar_t units_[buffer_size]{};
    std::size_t size_ = 0;
};

class ByteLine {
  public:
    explicit ByteLine(HANDLE stream) noexcept : stream_(stream) {}

    void put(char32_t value) noexcept {
        if (size_ + 4 > buffer_size) {
            flush();
        }
        size_ += write_utf8(value, bytes_ + size_);
    }

    void flush() noexcept {
        std::size_t done = 0;
        while (done < size_) {
            DWORD written = 0;
            if (!::WriteFile(stream_, bytes_ + done, static_cast<DWORD>(size_ - done), &written,
                             nullptr) ||
                written == 0) {
                break;
            }
            done += written;
        }
        size_ = 0;
    }

  private:
    HANDLE stream_;
    char bytes_[buffer_size]{};
    std::size_t size_ = 0;
};

template <typename Line>
void write_shown(std::initializer_list<std::string_view> pieces, Line& line) noexcept {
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
        ConsoleLine line(stream);
        write_shown(pieces, line);
    } else {
        ByteLine line(stream);
        write_shown(pieces, line);
    }
}

}  // namespace lurvo::platform
