// The conversion between Windows names (UTF-16 units) and the program's WTF-8 (Windows only):
// it covers what no file under Wine can, since Wine cannot hold a name with an unpaired
// surrogate.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "os/wide_names.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lurvo::detail {
namespace {

std::string hex_units(std::wstring_view units) {
    std::string text;
    for (const wchar_t unit : units) {
        std::array<char, 8> digits{};
        std::snprintf(digits.data(), digits.size(), "%04x ", static_cast<unsigned>(unit));
        text += digits.data();
    }
    return text;
}

std::string hex_bytes(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        std::array<char, 8> digits{};
        std::snprintf(digits.data(), digits.size(), "%02x ", static_cast<unsigned char>(byte));
        text += digits.data();
    }
    return text;
}

std::string to_wtf8(std::wstring_view units) {
    std::string bytes(os::wtf8_size(units), '\0');
    const char* end = os::write_wtf8(units, bytes.data());
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

// The units decoded, or "<too long>" when they do not fit in `capacity` units.
std::wstring to_wide(std::string_view bytes, std::size_t capacity) {
    std::vector<wchar_t> units(capacity);
    if (!os::wtf8_to_wide(bytes, units.data(), capacity)) {
        return L"<too long>";
    }
    return units.data();
}

std::wstring to_wide(std::string_view bytes) {
    return to_wide(bytes, os::longest_wide_name + 1);
}

// Encodes `units`, checks the size that wtf8_size promised, and decodes them back.
std::string check_round_trip(std::wstring_view units) {
    std::string bytes = to_wtf8(units);
    EXPECT_EQ(bytes.size(), os::wtf8_size(units)) << "wtf8_size of " << hex_units(units);
    EXPECT_TRUE(to_wide(bytes) == units)
        << "round trip of " << hex_units(units) << "via " << hex_bytes(bytes) << "gives "
        << hex_units(to_wide(bytes));
    return bytes;
}

struct Known {
    std::wstring units;
    std::string bytes;
};

// Written out by hand from the encoding's definition.
TEST(WideNames, EncodeAsWrittenOutByHand) {
    const Known known[] = {
        {L"", ""},
        {L"plain.b", "plain.b"},
        {L"c\u00f4te.b", "c\xc3\xb4te.b"},
        {L"\u043c\u043e\u0440\u0435.b", "\xd0\xbc\xd0\xbe\xd1\x80\xd0\xb5.b"},
        {L"\u6d77\u5cb8.b", "\xe6\xb5\xb7\xe5\xb2\xb8.b"},
        {L"\xd83c\xdf0a wave.b", "\xf0\x9f\x8c\x8a wave.b"},
        {L"\x7f\x80", "\x7f\xc2\x80"},
        {L"\x7ff\x800", "\xdf\xbf\xe0\xa0\x80"},
        {L"\xd7ff\xe000\xffff", "\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
        {L"\xd800\xdc00", "\xf0\x90\x80\x80"},
        {L"\xdbff\xdfff", "\xf4\x8f\xbf\xbf"},
        // Unpaired surrogates: each its own 3-byte sequence.
        {L"\xd800", "\xed\xa0\x80"},
        {L"\xdbff", "\xed\xaf\xbf"},
        {L"\xdc00", "\xed\xb0\x80"},
        {L"\xdfff", "\xed\xbf\xbf"},
        {L"\xd800 wave.b", "\xed\xa0\x80 wave.b"},
        {L"a\xdc00", "a\xed\xb0\x80"},
        // A low surrogate before a high one is no pair.
        {L"\xdc00\xd800", "\xed\xb0\x80\xed\xa0\x80"},
        // Two high surrogates and a low one: the second high one pairs.
        {L"\xd800\xd800\xdc00", "\xed\xa0\x80\xf0\x90\x80\x80"},
        {L"\xd83c\xdf0a\xdf0a", "\xf0\x9f\x8c\x8a\xed\xbc\x8a"},
    };
    for (const Known& k : known) {
        const std::string bytes = check_round_trip(k.units);
        EXPECT_EQ(hex_bytes(bytes), hex_bytes(k.bytes)) << "WTF-8 of " << hex_units(k.units);
    }
}

// For valid UTF-16 the encoding is UTF-8: every code point, encoded alone and between two
// letters, gives the bytes that Windows' own conversion gives.
TEST(WideNames, AreUtf8ForValidUtf16) {
    int differing = 0;
    for (char32_t value = 1; value <= 0x10FFFF; ++value) {
        if (os::is_surrogate(value)) {
            continue;
        }
        std::array<wchar_t, 4> units{L'a'};
        const std::size_t size = 1 + os::write_utf16(value, units.data() + 1);
        units[size] = L'b';
        const std::wstring_view text(units.data(), size + 1);
        std::array<char, 8> system{};
        const int system_size =
            ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                  system.data(), static_cast<int>(system.size()), nullptr, nullptr);
        const std::string_view expected(system.data(), static_cast<std::size_t>(system_size));
        const std::string ours = to_wtf8(text);
        if ((ours != expected || to_wide(ours) != text) && ++differing <= 10) {
            ADD_FAILURE() << "code point " << hex_units(text) << ": " << hex_bytes(ours)
                          << "against the system's UTF-8";
        }
    }
    EXPECT_EQ(differing, 0) << "code points differ from UTF-8";
}

// Every single unit alone, and every sequence of up to three units drawn from the edges of the
// encoding's ranges, survives the round trip.
TEST(WideNames, SurviveTheRoundTripUnitByUnit) {
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        const wchar_t units[] = {static_cast<wchar_t>(unit), 0};
        if (to_wide(to_wtf8(units)) != units) {
            ADD_FAILURE() << "unit " << hex_units(units);
        }
    }
    const wchar_t edges[] = {L'a',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF, 0xD800,
                             0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    for (const wchar_t a : edges) {
        for (const wchar_t b : edges) {
            for (const wchar_t c : edges) {
                check_round_trip(std::wstring{a, b, c});
            }
        }
    }
}

// Bytes that are not WTF-8 (which no argument list gives) read as one U+FFFD each.
TEST(WideNames, ReadMalformedBytesAsReplacementCharacters) {
    const struct {
        std::string_view bytes;
        std::wstring units;
    } malformed[] = {
        {"c\xf4te", L"c\xfffdte"},      // an ANSI (1252) byte
        {"\xc3", L"\xfffd"},            // cut short
        {"\xe6\xb5", L"\xfffd\xfffd"},  // cut short
        {"\xc0\xaf", L"\xfffd\xfffd"},  // overlong
        {"\xe0\x80\xaf", L"\xfffd\xfffd\xfffd"},
        {"\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},  // beyond U+10FFFF
        {"\xff\x80", L"\xfffd\xfffd"},
        {"\xe6x\xb7", L"\xfffdx\xfffd"},
    };
    for (const auto& m : malformed) {
        const std::wstring units = to_wide(m.bytes);
        EXPECT_EQ(hex_units(units), hex_units(m.units)) << "malformed " << hex_bytes(m.bytes);
    }
}

// A name fits when its units and the terminating zero fit, and only then.
TEST(WideNames, FitWhenTheirUnitsAndTheZeroFit) {
    const std::size_t longest = os::longest_wide_name;
    std::string longest_bmp;
    for (std::size_t i = 0; i < longest; ++i) {
        longest_bmp += "\xe6\xb5\xb7";
    }
    EXPECT_TRUE(to_wide(longest_bmp).size() == longest) << "the longest name of 3-byte code points";
    EXPECT_TRUE(to_wide(longest_bmp + "a") == L"<too long>") << "one unit beyond the longest name";
    const std::string pair = "\xf0\x9f\x8c\x8a";
    const std::string almost(longest - 2, 'a');
    EXPECT_TRUE(to_wide(almost + pair).size() == longest) << "a pair as the last two units";
    EXPECT_TRUE(to_wide(almost + "a" + pair) == L"<too long>") << "a pair one unit beyond";
    EXPECT_TRUE(to_wide("", 1).empty()) << "an empty name in one unit";
    EXPECT_TRUE(to_wide("a", 1) == L"<too long>") << "one unit with no room for the zero";
    EXPECT_TRUE(!os::wtf8_to_wide("", nullptr, 0)) << "no room at all";
}

}  // namespace
}  // namespace lurvo::detail
