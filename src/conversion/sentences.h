// The message catalogue: the sentences that say how a conversion, a read or a write ended,
// composed from an outcome and its details: "Could not find file coast.b.", "Error reading file
// coast.b for polygon 7, point 3.". Every sentence is spelled here and nowhere else: the
// library's results (ConversionResult::sentence, through which the C interface, the Python
// module and the page have theirs), the C interface's refusals of a NULL and the lurvo
// program's messages take them from here. Only the program adds its prefix "lurvo:  " and a
// line feed (app/messages.h); its usage line is its own.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lurvo/outcome.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// What a sentence may name: the input's and the output's paths as given, and where a point
// list was cut.
struct SentenceDetails {
    std::string_view input;
    std::string_view output;
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
};

// The sentence of Outcome::not_enough_memory, which names nothing: in static storage, for a
// result that had no memory left for a sentence of its own.
inline constexpr std::string_view sentence_of_lack_of_memory = "Not enough memory.";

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
            append(sentence_of_lack_of_memory);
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

// Composes the sentence of a NULL given to a function of the C interface where it needs a value
// (the outcome LURVO_INVALID_ARGUMENT, which is the C interface's own), handing its pieces in
// order to `append`: "lurvo_convert_file: input_path is NULL."
template <class Append>
void compose_null_argument_sentence(std::string_view function, std::string_view parameter,
                                    Append&& append) {
    append(function);
    append(": ");
    append(parameter);
    append(" is NULL.");
}

// The longest sentence any outcome gives for these paths: the read error's, with two numbers of
// at most 11 characters, or the same-file sentence, with both paths.
inline std::size_t longest_sentence(std::string_view input, std::string_view output) noexcept {
    return input.size() + output.size() + std::size_t{56 + 2 * 11};
}

}  // namespace detail
LURVO_END_NAMESPACE
