// The sentences that say how a conversion ended, composed from its outcome and its details:
// "Could not find file coast.b.", "Error reading file coast.b for polygon 7, point 3.". The
// lurvo program's messages are these with its prefix "lurvo:  " and a line feed.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lurvo/conversion.h"

namespace lurvo::detail {

// What a sentence may name: the input's and the output's paths as given, and where a point
// list was cut.
struct SentenceDetails {
    std::string_view input;
    std::string_view output;
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
};

// Composes the sentence of `outcome` (none for Outcome::converted), handing its pieces in order
// to `append`, which takes a std::string_view. Nothing is allocated: the numbers are spelled on
// the stack.
template <class Append>
void compose_sentence(Outcome outcome, const SentenceDetails& details, Append&& append) {
    const auto number = [&append](std::int32_t value) {
        std::array<char, 11> digits{};  // a signed 32-bit value: a minus sign and ten digits
        const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    };
    switch (outcome) {
        case Outcome::converted:
            return;
        case Outcome::not_enough_memory:
            append("Not enough memory.");
            return;
        case Outcome::input_not_found:
            append("Could not find file ");
            append(details.input);
            append(".");
            return;
        case Outcome::input_is_output:
            append("Input file ");
            append(details.input);
            append(" is the output file ");
            append(details.output);
            append(".");
            return;
        case Outcome::point_cut_short:
            append("Error reading file ");
            append(details.input);
            append(" for polygon ");
            number(details.polygon_id);
            append(", point ");
            number(details.point_index);
            append(".");
            return;
        case Outcome::header_read_error:
            append("Error reading file ");
            append(details.input);
            append(".");
            return;
        case Outcome::write_failed:
            append("Could not write file ");
            append(details.output);
            append(".");
            return;
    }
}

// The longest sentence any outcome gives for these paths: the read error's, with two numbers of
// at most 11 characters, or the same-file sentence, with both paths.
inline std::size_t longest_sentence(std::string_view input, std::string_view output) noexcept {
    return input.size() + output.size() + std::size_t{56 + 2 * 11};
}

}  // namespace lurvo::detail
