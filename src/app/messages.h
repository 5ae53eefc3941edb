// The program's messages on standard error: each a sentence of the library's one catalogue
// (conversion/sentences.h) behind the program's prefix, or the program's own usage line, as one
// line ended by a line feed. The prefix and the line feed are added here and nowhere else.
//
//   write_message(result.sentence());   // "lurvo:  Could not find file coast.b.\n"
#pragma once

#include <string_view>

#include <lurvo/conversion.h>

#include "conversion/sentences.h"

namespace lurvo::program {

// What stands before every sentence the program writes.
inline constexpr std::string_view message_prefix = "lurvo:  ";

// Writes "lurvo:  SENTENCE\n" to standard error as one line.
void write_message(std::string_view sentence) noexcept;

// Writes the message of `outcome` with `details` (the catalogue's sentence), as one line.
void write_message(Outcome outcome, const detail::SentenceDetails& details) noexcept;

// Writes the usage line, for a run with other than exactly one argument.
void write_usage() noexcept;

}  // namespace lurvo::program
