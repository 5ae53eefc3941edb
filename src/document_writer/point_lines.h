// Point lines spelled from codes (block_path/point_codes.h): the line's fixed text, the tables
// of the components' texts, and the loop body that spells one line of a PointCodeBlock into the
// writer's buffer. The one place where a point line's text is spelled from codes.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "block_path/point_codes.h"
#include "compiler/compiler.h"
#include "coordinate_format/fast_coordinate_text.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// A point line: point_line_start, then each component's number followed by its end:
//   <point x="0.50000" y="-0.50000" z="0.70711"/>CR LF
inline constexpr std::string_view point_line_start = "<point x=\"";
inline constexpr std::string_view component_ends[3] = {"\" y=\"", "\" z=\"", "\"/>\r\n"};

// What follows each component of a point line.
enum class LineComponent { x, y, z };

// A component's text is its sign if any, "d.ddddd", the closing quote and the four characters
// after it (` y="`, ` z="` or `/>` CR LF): 12 characters, 13 with the sign. For a code of
// 1000 h + l (h <= 100, l < 1000) and sign s (rounded_code), a head entry of 16 bytes holds
// the whole text but the three digits of l, which are zero bytes (the sign, "d.dd" of h, the
// gap, the quote and what follows, then zero bytes), and a tail entry of 8 bytes the digits of l
// in bytes 4 + s to 6 + s, zero bytes elsewhere: the text is their OR, one 16-byte store. The
// head entry's byte offset in its table is 16 (2 h + s) = code >> 28 (2 l + s < 2^28), the
// tail's 8 (2 l + s).
//
// Every code that rounded_code returns has a high half below code_high_limit and a low
// half below code_low_limit, whatever the arithmetic that made it: the tables have that many
// entries, those beyond the numbers' codes zero bytes, so no code reads outside them.

inline constexpr std::size_t head_entries = code_high_limit;
inline constexpr std::size_t tail_entries = code_low_limit;
static_assert(head_entries >= std::size_t{2} * 101 && tail_entries >= std::size_t{2} * 1000);

struct ComponentHeads {
    alignas(16) std::array<char, 16 * head_entries> heads;
};

constexpr ComponentHeads make_component_heads(std::string_view end) noexcept {
    ComponentHeads table{};
    for (std::size_t h = 0; h <= 100; ++h) {
        for (std::size_t s = 0; s < 2; ++s) {
            std::size_t at = 16 * (2 * h + s);
            if (s == 1) {
                table.heads[at++] = '-';
            }
            table.heads[at++] = static_cast<char>('0' + h / 100);
            table.heads[at++] = '.';
            table.heads[at++] = static_cast<char>('0' + h / 10 % 10);
            table.heads[at++] = static_cast<char>('0' + h % 10);
            at += 3;  // the digits of l
            for (const char c : end) {
                table.heads[at++] = c;
            }
        }
    }
    return table;
}

struct ComponentTails {
    alignas(16) std::array<char, 8 * tail_entries> tails;
};

constexpr ComponentTails make_component_tails() noexcept {
    ComponentTails table{};
    for (std::size_t l = 0; l < 1000; ++l) {
        for (std::size_t s = 0; s < 2; ++s) {
            const std::size_t at = 8 * (2 * l + s) + 4 + s;
            table.tails[at] = static_cast<char>('0' + l / 100);
            table.tails[at + 1] = static_cast<char>('0' + l / 10 % 10);
            table.tails[at + 2] = static_cast<char>('0' + l % 10);
        }
    }
    return table;
}

inline constexpr ComponentHeads component_heads[3] = {make_component_heads(component_ends[0]),
                                                      make_component_heads(component_ends[1]),
                                                      make_component_heads(component_ends[2])};
inline constexpr ComponentTails component_tails = make_component_tails();

// How many bytes of the 16 that put_component_text stores are the text: 12, or 13 with the sign.
constexpr std::size_t component_text_length(std::uint64_t code) noexcept {
    return 12 + static_cast<std::size_t>(code & 1U);
}

// Writes the text of `code` as component `component` of a point line at `out` and returns one
// past it; the store reaches 16 bytes from `out`, so up to 4 bytes beyond the text. `code` comes
// from rounded_code, which keeps it within the tables.
inline char* put_component_text(std::uint64_t code, LineComponent component, char* out) noexcept {
    const char* head =
        component_heads[static_cast<std::size_t>(component)].heads.data() + (code >> 28U);
    const auto tail_index = static_cast<std::uint32_t>(code);  // 2 l + s
    // cppcheck takes the table's constant-evaluated filling for a run-time one overwritten here;
    // this line only takes an address in the finished table.
    // cppcheck-suppress redundantInitialization
    const char* const tail = &component_tails.tails[std::size_t{8} * tail_index];
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i text = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(head)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
#else
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t digits = 0;
    std::memcpy(&first, head, 8);
    std::memcpy(&second, head + 8, 8);
    std::memcpy(&digits, tail, 8);
    first |= digits;
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 8);
#endif
    return out + component_text_length(code);
}

// Longest point line from codes: "<point x=\"", three components of 12 characters and three
// signs. Its stores reach at most point_line_overhang bytes beyond the line's end.
inline constexpr std::size_t max_point_code_line = 10 + 3 * 12 + 3;
inline constexpr std::size_t point_line_overhang = 16;

// Writes point line i of `block`, which must not be one of its fall-back points, at `out` and
// returns one past its last character; the point_line_overhang bytes after it may be
// overwritten.
LURVO_ALWAYS_INLINE char* put_point_code_line(const PointCodeBlock& block, std::size_t i,
                                              char* out) noexcept {
    // The line's start and six bytes that the first component's text overwrites: one store.
    static constexpr std::array<char, 16> line_start = [] {
        std::array<char, 16> start{};
        point_line_start.copy(start.data(), point_line_start.size());
        return start;
    }();
    static_assert(point_line_start.size() <= line_start.size());
    std::memcpy(out, line_start.data(), line_start.size());
    out = put_component_text(block.x_code[i], LineComponent::x, out + point_line_start.size());
    out = put_component_text(block.y_code[i], LineComponent::y, out);
    return put_component_text(block.z_code[i], LineComponent::z, out);
}

}  // namespace detail
LURVO_END_NAMESPACE
