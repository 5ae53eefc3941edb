#include "app/program.h"

#include <lurvo/conversion.h>

#include "app/help_and_version.h"
#include "platform/diagnostics.h"
#include "platform/process.h"

namespace lurvo::program {

int run_conversion(const char* path) {
    // A closed standard input that the process itself occupied is no file of the caller's.
    if (platform::names_standard_input_placeholder(path)) {
        platform::write_error_line({"lurvo:  Could not find file ", path, ".\n"});
        return 1;
    }
    const ConversionResult result = convert_file(path, output_file_name);
    if (result.ok()) {
        return 0;
    }
    if (result.outcome() == Outcome::input_not_found && is_help_or_version_option(path)) {
        return print_help_or_version(path);
    }
    platform::write_error_line({result.message()});
    return 1;
}

int run_main(int argc, const char* const* argv) {
    // Before anything is opened. When a closed standard descriptor cannot be occupied, the
    // next file opened could become standard error, so the run opens none (and, with
    // standard error perhaps among the closed ones, says nothing).
    if (!platform::prepare_process()) {
        return 1;
    }
    if (argc != 2) {
        platform::write_error_line({"usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"});
        return 1;
    }
    return run_conversion(argv[1]);
}

}  // namespace lurvo::program
