/*
 * Answers a help or version request on standard output. The caller asks is_help_or_version_option
 * first, because print_help_or_version tests for "--version" alone and answers any other text with
 * the help. Both replies go through write_to_standard_output, whose result becomes the exit
 * status.
 */
#include "app/help_and_version.h"

#include <cstdio>
#include <initializer_list>

#include <lurvo/version.h>

namespace lurvo::program {
namespace {

// ASCII only, lines within 80 columns; standard output in text mode gives each line the
// platform's line end.
constexpr std::string_view help_text =
    "Usage: lurvo FILE\n"
    "       lurvo --help | -h | --version\n"
    "\n"
    "Converts the shoreline file FILE (binary polygons, big-endian longitudes and\n"
    "latitudes in millionths of a degree) to output.xml in the current directory:\n"
    "every vertex a point on the unit sphere, x, y and z with five decimals.\n"
    "An existing output.xml is replaced once FILE has been opened. The document\n"
    "never goes to standard output.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 when the whole input was\n"
    "converted, else 1 (output.xml is then unfinished, or untouched when the run\n"
    "stopped before writing it).\n"
    "\n"
    "--help, -h and --version are options only when no file of that name can be\n"
    "opened; a file so named is converted like any other.\n"
    "\n"
    "The manual page lurvo(1) describes the formats and every message: man lurvo\n"
    "(docs/lurvo.1 in the sources, lurvo.txt in the Windows archive).\n";

// Writes `pieces` in order and flushes them; 0 when all of it reached standard output, else 1.
int write_to_standard_output(std::initializer_list<std::string_view> pieces) noexcept {
    bool written = true;
    for (const std::string_view piece : pieces) {
        // After a short write `written` stays false and && skips the remaining pieces, so no later
        // piece follows a gap.
        written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    }
    // fwrite may have done no more than fill stdio's buffer, so a full disk can first show in the
    // flush, which therefore counts towards the status.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

bool is_help_or_version_option(std::string_view argument) noexcept {
    // Whole strings are compared, case included: "-H" or "--help=x" gives false.
    return argument == "--help" || argument == "-h" || argument == "--version";
}

int print_help_or_version(std::string_view option) noexcept {
    if (option == "--version") {
        return write_to_standard_output({"lurvo ", LURVO_VERSION_STRING, "\n"});
    }
    return write_to_standard_output({help_text});
}

}  // namespace lurvo::program
