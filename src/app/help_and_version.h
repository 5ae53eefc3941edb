// The help and the version, for a user's first try: `lurvo --help`, `lurvo -h`, `lurvo --version`.
//
// The single argument stays a path first: only when no file of that name can be opened is it
// read as one of these options, so a file named "--help" is converted like any other.
#pragma once

#include <string_view>

namespace lurvo::program {

// True when `argument` is exactly "--help", "-h" or "--version".
bool is_help_or_version_option(std::string_view argument) noexcept;

// Writes the help (for "--help" and "-h") or "lurvo VERSION" (for "--version") to standard
// output and returns the exit status: 0, or 1 when standard output could not be written.
int print_help_or_version(std::string_view option) noexcept;

}  // namespace lurvo::program
