// Names and messages between the Windows wide (UTF-16) functions and the rest of the program,
// which treats a path as opaque bytes.
//
// A Windows name is a sequence of 16-bit units that need not be valid UTF-16: NTFS holds an
// unpaired surrogate like any other unit. WTF-8 carries every such sequence in bytes: it is
// UTF-8, generalised to write an unpaired surrogate as the 3-byte sequence of its value (ED A0 80
// to ED BF BF). Valid UTF-16 becomes plain UTF-8, so ASCII stays ASCII; a surrogate pair is one
// 4-byte sequence, never two 3-byte ones, so decoding gives back exactly the units encoded.
// Examples: L"c\u00f4te" is "c\xC3\xB4te"; {0xD83C, 0xDF0A} is "\xF0\x9F\x8C\x8A"; a lone
// 0xD800 is "\xED\xA0\x80".
//
// Windows only (wchar_t is a UTF-16 unit there).
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cstddef>
#include <string_view>

LURVO_BEGIN_NAMESPACE
namespace detail::os {

static_assert(sizeof(wchar_t) == 2, "a wchar_t must be one UTF-16 unit");

// The longest name that the wide file functions take, in UTF-16 units without the terminating
// zero: their lengths are 16-bit counts of bytes.
inline constexpr std::size_t longest_wide_name = 32767;

// The number of bytes that `units` take in WTF-8.
std::size_t wtf8_size(std::wstring_view units) noexcept;

// Writes `units` in WTF-8 to `out`, which holds at least wtf8_size(units) bytes, and returns the
// end of what was written. No terminating zero is added.
char* write_wtf8(std::wstring_view units, char* out) noexcept;

// One code point read from WTF-8: its value (a surrogate for an unpaired one) and its size in
// bytes. A byte that does not begin a well-formed sequence reads as U+FFFD, one byte long.
struct CodePoint {
    char32_t value = 0;
    std::size_t size = 1;
};

// Reads the code point at `text[at]`; `at` is less than text.size().
CodePoint read_code_point(std::string_view text, std::size_t at) noexcept;

inline constexpr bool is_surrogate(char32_t value) noexcept {
    return value >= 0xD800 && value <= 0xDFFF;
}

inline constexpr char32_t replacement_character = 0xFFFD;

// Writes `value` as 1 or 2 UTF-16 units (a surrogate as itself) and returns their count.
std::size_t write_utf16(char32_t value, wchar_t* out) noexcept;

// Writes `value`, not a surrogate, as 1 to 4 bytes of UTF-8 and returns their count.
std::size_t write_utf8(char32_t value, char* out) noexcept;

// Decodes the WTF-8 `name` into `out` as UTF-16 with a terminating zero. False, with nothing
// promised about `out`, when the units and the zero need more than `capacity` units.
bool wtf8_to_wide(std::string_view name, wchar_t* out, std::size_t capacity) noexcept;

}  // namespace detail::os
LURVO_END_NAMESPACE
