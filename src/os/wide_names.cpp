/*
 * Converts between 16-bit units and bytes, one code point at a time. Encoding walks the units with
 * code_point_at, once in wtf8_size to measure and again in write_wtf8 to fill; decoding walks the
 * bytes with read_code_point and passes each value to write_utf16. No state is kept and nothing is
 * allocated: the caller owns each output buffer, and wtf8_to_wide alone checks its capacity.
 */
#include "os/wide_names.h"

LURVO_BEGIN_NAMESPACE
namespace detail::os {
namespace {

constexpr bool is_high_surrogate(char32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point that starts at units[at], and how many units it takes: a surrogate pair is
// one code point of two units, any other unit (an unpaired surrogate too) one of its own.
CodePoint code_point_at(std::wstring_view units, std::size_t at) noexcept {
    const char32_t first = units[at];
    // The length test comes before units[at + 1], so a high surrogate in last place is not read
    // past.
    if (is_high_surrogate(first) && at + 1 < units.size() && is_low_surrogate(units[at + 1])) {
        const char32_t second = units[at + 1];
        // D83C DF0A gives 0x10000 + 0xF000 + 0x30A = 0x1F30A.
        return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2};
    }
    return {first, 1};
}

// UTF-8's encoding, applied to surrogates as well: WTF-8's.
std::size_t write_generalized_utf8(char32_t value, char* out) noexcept {
    const auto byte = [](char32_t bits) {
        return static_cast<char>(static_cast<unsigned char>(bits));
    };
    if (value < 0x80) {
        out[0] = byte(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = byte(0xC0 | (value >> 6));
        out[1] = byte(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = byte(0xE0 | (value >> 12));
        out[1] = byte(0x80 | ((value >> 6) & 0x3F));
        out[2] = byte(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (value >> 18));
    out[1] = byte(0x80 | ((value >> 12) & 0x3F));
    out[2] = byte(0x80 | ((value >> 6) & 0x3F));
    out[3] = byte(0x80 | (value & 0x3F));
    return 4;
}

// These thresholds must match write_generalized_utf8's, or write_wtf8 would overrun a buffer sized
// by wtf8_size.
std::size_t generalized_utf8_size(char32_t value) noexcept {
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t wtf8_size(std::wstring_view units) noexcept {
    std::size_t size = 0;
    for (std::size_t at = 0; at < units.size();) {
        const CodePoint point = code_point_at(units, at);
        size += generalized_utf8_size(point.value);
        at += point.size;
    }
    return size;
}

char* write_wtf8(std::wstring_view units, char* out) noexcept {
    for (std::size_t at = 0; at < units.size();) {
        const CodePoint point = code_point_at(units, at);
        out += write_generalized_utf8(point.value, out);
        at += point.size;
    }
    return out;
}

CodePoint read_code_point(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The sequence's length and the range of its second byte, which excludes the overlong
    // forms and the values beyond U+10FFFF. Unlike UTF-8, ED A0 to ED BF (surrogates) is taken.
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead < 0x80) {
        return {lead, 1};
    }
    // C0 and C1 are left out: they could only begin overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        // E0 9F BF would be 0x7FF, which fits in two bytes.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        value = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        // F0 8F BF BF would be 0xFFFF, which fits in three bytes; F4 90 80 80 would be 0x110000.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        value = lead & 0x07U;
    } else {
        return {replacement_character, 1};
    }
    // A sequence cut off by the end of the text gives up its lead byte alone, so E2 82 at the end
    // reads as two U+FFFD.
    if (text.size() - at < size) {
        return {replacement_character, 1};
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return {replacement_character, 1};
    }
    // Each byte adds six bits: C3 B4 starts at 0x03 and becomes 0xC0 | 0x34 = 0xF4.
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(next)) {
            return {replacement_character, 1};
        }
        value = (value << 6) | (next & 0x3FU);
    }
    return {value, size};
}

std::size_t write_utf16(char32_t value, wchar_t* out) noexcept {
    if (value < 0x10000) {
        out[0] = static_cast<wchar_t>(value);
        return 1;
    }
    // The reverse of code_point_at: 0x1F30A leaves 0xF30A, whose upper bits 0x3C give D83C and
    // lower ten 0x30A give DF0A.
    const char32_t offset = value - 0x10000;
    out[0] = static_cast<wchar_t>(0xD800 + (offset >> 10));
    out[1] = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
    return 2;
}

std::size_t write_utf8(char32_t value, char* out) noexcept {
    return write_generalized_utf8(value, out);
}

bool wtf8_to_wide(std::string_view name, wchar_t* out, std::size_t capacity) noexcept {
    std::size_t length = 0;
    for (std::size_t at = 0; at < name.size();) {
        const CodePoint point = read_code_point(name, at);
        const std::size_t needed = point.value < 0x10000 ? 1 : 2;
        // Every pass leaves room for the zero, so length stays below capacity and the subtraction
        // cannot wrap.
        if (capacity - length < needed + 1) {  // its units and the terminating zero
            return false;
        }
        length += write_utf16(point.value, out + length);
        at += point.size;
    }
    // True only for an empty name with capacity 0, as the loop has already kept a unit free
    // otherwise.
    if (length >= capacity) {
        return false;
    }
    out[length] = L'\0';
    return true;
}

}  // namespace detail::os
LURVO_END_NAMESPACE
