/* A C99 program of the C interface alone (<lurvo/lurvo_c.h>), built against the library in every
 * way a C project links it, and run by check_c_clients.py, which holds what it reports and
 * writes to the lurvo program's documents and messages and to the C++ interface's vectors.
 *
 *   c_client convert INPUT OUTPUT              lurvo_convert_file
 *   c_client atomic INPUT OUTPUT               lurvo_convert_file_atomically
 *   c_client callback INPUT FILE NAME REFUSE   lurvo_convert_to_callback, each load appended to
 *                                              FILE; the call numbered REFUSE (from 1) refuses,
 *                                              none when REFUSE is 0
 *   c_client vectors INPUT FILE BATCH          the reader, BATCH points a call (1: record by
 *                                              record), and lurvo_to_unit_vectors: x, y, z of
 *                                              every vertex into FILE, each double's 8 bytes in
 *                                              little-endian order
 *   c_client format BITS...                    the text and length of each double, given as 16
 *                                              hexadecimal digits of its bits
 *   c_client version
 *
 * Each call's report goes to standard output as two lines,
 *   outcome=4 name=LURVO_POINT_CUT_SHORT system_error=0 polygon=1 point=8 polygons=2 points=14
 *       trailing=3 loads=0
 *   message=Error reading file cut.b for polygon 1, point 8.
 * (one line up to "loads", which counts the callback's calls). Exit status 0 when the call was
 * made, whatever its outcome; 1 when this program could not do its part (a file of its own);
 * 2 on a wrong command line.
 */
#include <lurvo/lurvo_c.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct appender {
    FILE* file;
    unsigned long calls;
    unsigned long refuse; /* the call that refuses, 0 for none */
};

static int append(void* context, const char* bytes, size_t size) {
    struct appender* to = (struct appender*)context;
    to->calls += 1;
    if (to->calls == to->refuse) {
        return 0;
    }
    return fwrite(bytes, 1, size, to->file) == size;
}

static void print_report(const lurvo_error* error, unsigned long loads) {
    const char* name = lurvo_outcome_name(lurvo_error_outcome(error));
    printf(
        "outcome=%d name=%s system_error=%d polygon=%ld point=%ld polygons=%llu points=%llu "
        "trailing=%lu loads=%lu\n",
        lurvo_error_outcome(error), name != NULL ? name : "(none)", lurvo_error_system_error(error),
        (long)lurvo_error_polygon_id(error), (long)lurvo_error_point_index(error),
        (unsigned long long)lurvo_error_polygon_count(error),
        (unsigned long long)lurvo_error_point_count(error),
        (unsigned long)lurvo_error_trailing_bytes(error), loads);
    printf("message=%s\n", lurvo_error_message(error));
}

static int put_le64(FILE* file, double value) {
    unsigned char bytes[8];
    uint64_t bits;
    int i;
    memcpy(&bits, &value, sizeof bits);
    for (i = 0; i < 8; ++i) {
        bytes[i] = (unsigned char)(bits >> (8 * i));
    }
    return fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

/* The vectors of every vertex that arrives, polygon by polygon, `batch` points a call. */
static int dump_vectors(const char* input, const char* path, size_t batch, lurvo_error* error) {
    int32_t* longitudes = (int32_t*)malloc(batch * sizeof *longitudes);
    int32_t* latitudes = (int32_t*)malloc(batch * sizeof *latitudes);
    double* xyz = (double*)malloc(3 * batch * sizeof *xyz);
    FILE* file = fopen(path, "wb");
    int written = file != NULL && longitudes != NULL && latitudes != NULL && xyz != NULL;
    if (written) {
        lurvo_reader* reader = lurvo_reader_open(input, error);
        lurvo_polygon_header header;
        while (reader != NULL && lurvo_reader_next_polygon(reader, &header, error) == 1) {
            size_t arrived;
            while ((arrived = lurvo_reader_read_points(reader, longitudes, latitudes, batch,
                                                       error)) > 0) {
                size_t i;
                written = written &&
                          lurvo_to_unit_vectors(longitudes, latitudes, arrived, header.wrap_flag,
                                                header.east_limit, xyz) == LURVO_CONVERTED;
                for (i = 0; i < 3 * arrived; ++i) {
                    written = written && put_le64(file, xyz[i]);
                }
            }
        }
        /* The reader's trailing bytes agree with the handle's at the end. */
        if (reader != NULL &&
            lurvo_reader_trailing_bytes(reader) != lurvo_error_trailing_bytes(error)) {
            fprintf(stderr, "the reader's trailing bytes %lu, the handle's %lu\n",
                    (unsigned long)lurvo_reader_trailing_bytes(reader),
                    (unsigned long)lurvo_error_trailing_bytes(error));
            written = 0;
        }
        lurvo_reader_close(reader);
    }
    if (file != NULL && fclose(file) != 0) {
        written = 0;
    }
    free(longitudes);
    free(latitudes);
    free(xyz);
    return written;
}

static int parse_bits(const char* text, double* value) {
    uint64_t bits = 0;
    size_t i;
    if (strlen(text) != 16) {
        return 0;
    }
    for (i = 0; i < 16; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = (unsigned)(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = (unsigned)(c - 'a' + 10);
        } else {
            return 0;
        }
        bits = (bits << 4) | digit;
    }
    memcpy(value, &bits, sizeof *value);
    return 1;
}

static int usage(void) {
    fputs(
        "usage: c_client convert|atomic INPUT OUTPUT | callback INPUT FILE NAME REFUSE |\n"
        "       vectors INPUT FILE BATCH | format BITS... | version\n",
        stderr);
    return 2;
}

int main(int argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "";
    lurvo_error* error;
    int status = 0;
    if (strcmp(command, "version") == 0 && argc == 2) {
        printf("%s %d\n", lurvo_version_string(), lurvo_version_number());
        return 0;
    }
    if (strcmp(command, "format") == 0) {
        int i;
        for (i = 2; i < argc; ++i) {
            char text[LURVO_MAX_COORDINATE_LENGTH + 1];
            double value;
            size_t length;
            if (!parse_bits(argv[i], &value)) {
                return usage();
            }
            length = lurvo_format_coordinate(value, text, sizeof text);
            printf("%s %lu\n", text, (unsigned long)length);
        }
        return 0;
    }
    error = lurvo_error_create();
    if (error == NULL) {
        fputs("c_client: no memory for an error handle\n", stderr);
        return 1;
    }
    if (strcmp(command, "convert") == 0 && argc == 4) {
        lurvo_convert_file(argv[2], argv[3], error);
        print_report(error, 0);
    } else if (strcmp(command, "atomic") == 0 && argc == 4) {
        lurvo_convert_file_atomically(argv[2], argv[3], error);
        print_report(error, 0);
    } else if (strcmp(command, "callback") == 0 && argc == 6) {
        struct appender to;
        to.file = fopen(argv[3], "wb");
        to.calls = 0;
        to.refuse = strtoul(argv[5], NULL, 10);
        if (to.file == NULL) {
            status = 1;
        } else {
            lurvo_convert_to_callback(argv[2], append, &to, argv[4], error);
            status = fclose(to.file) == 0 ? 0 : 1;
            print_report(error, to.calls);
        }
    } else if (strcmp(command, "vectors") == 0 && argc == 5) {
        const long batch = strtol(argv[4], NULL, 10);
        if (batch <= 0) {
            status = usage();
        } else {
            status = dump_vectors(argv[2], argv[3], (size_t)batch, error) ? 0 : 1;
            print_report(error, 0);
        }
    } else {
        status = usage();
    }
    lurvo_error_free(error);
    return status;
}
