/* The C interface as a converter for conformance/run: `c_interface INPUT` converts INPUT into
 * ./output.xml with lurvo_convert_file and, on failure, writes the error handle's sentence
 * behind the program's prefix and ends with status 1. */
#include <lurvo/lurvo_c.h>

#include <stdio.h>

int main(int argc, char** argv) {
    lurvo_error* error = lurvo_error_create();
    int status = 0;
    if (argc != 2) {
        return 2; /* the runner gives one argument to a face's adapter */
    }
    if (lurvo_convert_file(argv[1], "output.xml", error) != LURVO_CONVERTED) {
        fprintf(stderr, "lurvo:  %s\n", lurvo_error_message(error));
        status = 1;
    }
    lurvo_error_free(error);
    return status;
}
