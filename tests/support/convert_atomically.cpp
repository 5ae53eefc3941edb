// convert_file_atomically as a program of its own, for the command-line tests that watch its
// system calls from outside (sync_record_shim.cpp, loaded with LD_PRELOAD):
//   convert_atomically INPUT OUTPUT
// Exit status 0 when converted; else 1, with the result's sentence and error number on
// standard error ("Could not write file out.xml. (error 5)").
#include <cstdio>

#include "lurvo/conversion.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: convert_atomically INPUT OUTPUT\n", stderr);
        return 2;
    }
    const lurvo::ConversionResult result = lurvo::convert_file_atomically(argv[1], argv[2]);
    if (result.ok()) {
        return 0;
    }
    std::fprintf(stderr, "%.*s (error %d)\n", static_cast<int>(result.sentence().size()),
                 result.sentence().data(), result.system_error());
    return 1;
}
