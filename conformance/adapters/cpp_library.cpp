// The C++ library as a converter for conformance/run: `cpp_library INPUT` converts INPUT into
// ./output.xml with lurvo::convert_file and, on failure, writes the result's sentence behind the
// program's prefix and ends with status 1.
#include <lurvo/conversion.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;  // the runner gives one argument to a face's adapter
    }
    const lurvo::ConversionResult result = lurvo::convert_file(argv[1], "output.xml");
    if (result.ok()) {
        return 0;
    }
    std::fprintf(stderr, "lurvo:  %.*s\n", static_cast<int>(result.sentence().size()),
                 result.sentence().data());
    return 1;
}
