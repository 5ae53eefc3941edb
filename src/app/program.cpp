#include "app/program.h"

#include <lurvo/conversion.h>

#include "app/help_and_version.h"
#include "app/messages.h"
#include "os/process.h"

namespace lurvo::program {

namespace os = detail::os;

int run_conversion(const char* path) {
    // A closed standard input that the process itself occupied is no file of the caller's.
    if (os::names_standard_input_placeholder(path)) {
        write_message(Outcome::input_not_found, {path, output_file_name});
        return 1;
    }
    const ConversionResult result = convert_file(path, output_file_name);
    if (result.ok()) {
        return 0;
    }
    if (result.outcome() == Outcome::input_not_found && is_help_or_version_option(path)) {
        return print_help_or_version(path);
    }
    write_message(result.sentence());
    return 1;
}

int run_main(int argc, const char* const* argv) {
    // Before anything is opened. When a closed standard descriptor cannot be occupied, the
    // next file opened could become standard error, so the run opens none (and, with
    // standard error perhaps among the closed ones, says nothing).
    if (!os::prepare_process()) {
        return 1;
    }
    if (argc != 2) {
        write_usage();
        return 1;
    }
    return run_conversion(argv[1]);
}

}  // namespace lurvo::program
