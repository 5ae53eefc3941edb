// The lurvo program: one shoreline file in, output.xml out, by the library's convert_file
// (lurvo/conversion.h). What only a program does is here: the argument check, the help and the
// version, the preparation of the process, and turning a conversion's outcome into its message
// on standard error and its exit status.
#pragma once

namespace lurvo::program {

// The document's fixed name, in the current directory.
inline constexpr const char* output_file_name = "output.xml";

// Converts the shoreline file at `path` to output.xml and returns the exit status: 0 after the
// whole input, 1 with the conversion's message on standard error otherwise (output.xml then as
// the conversion left it: untouched, or the whole buffer loads written so far).
//
// A path that cannot be opened and is exactly "--help", "-h" or "--version" gets the help or
// the version on standard output instead (help_and_version.h).
int run_conversion(const char* path);

// The entry point's logic: prepares the process (os/process.h), then exactly one
// argument, else the usage message and status 1.
int run_main(int argc, const char* const* argv);

}  // namespace lurvo::program
