/* The lurvo library's C interface: the same library as the C++ headers, for C99, for C++ of any
 * version (the declarations are extern "C"), and for every language that calls C (ctypes,
 * P/Invoke, cgo, Rust, Julia, R, Node, a WebAssembly module's host).
 *
 *   #include <lurvo/lurvo_c.h>
 *   #include <stdio.h>
 *
 *   lurvo_error* error = lurvo_error_create();   // NULL without memory: harmless, see below
 *   if (lurvo_convert_file("coast.b", "coast.xml", error) != LURVO_CONVERTED) {
 *       fprintf(stderr, "%s\n", lurvo_error_message(error));
 *       // "Error reading file coast.b for polygon 7, point 3."
 *   }
 *   lurvo_error_free(error);
 *
 * The rules of every function here:
 *   - Outcomes are the integer codes of enum lurvo_outcome, 0 for success; their values never
 *     change within the major version (2). A function that can fail answers one, or says in its
 *     contract how it reports a failure, and fills in the lurvo_error given to it.
 *   - Every function takes NULL for its lurvo_error* and then reports by its answer alone.
 *   - The library allocates only its handles (lurvo_error, lurvo_reader), each freed by its own
 *     function; every other buffer is the caller's, with its size. Strings the library answers
 *     are its own: a handle's message stays valid until that handle is next used or freed; the
 *     version and the outcome names are static.
 *   - Threads: separate handles, conversions and readers may be used from separate threads at
 *     once; one handle serves one thread at a time (its message is its own, no thread-local
 *     storage, so a handle may move between threads between calls).
 *   - Paths are NUL-terminated bytes as given, copied where they are kept; on Windows UTF-8
 *     (WTF-8 for names that are not valid UTF-16), opened by their wide names.
 *   - A callback must return to the library: no longjmp out of it, and no C++ exception through
 *     it (a C++ caller catches its own; one that escapes counts as a refused write).
 *   - Nothing prints, reads the environment or ends the process.
 */
#ifndef LURVO_LURVO_C_H
#define LURVO_LURVO_C_H

#include <stddef.h>
#include <stdint.h>

/* What the shared library exports. A static library, and a DLL's import library, need nothing
 * of the caller: functions need no dllimport. */
#if defined(_WIN32)
#if defined(LURVO_BUILDING_SHARED_LIBRARY)
#define LURVO_C_API __declspec(dllexport)
#else
#define LURVO_C_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define LURVO_C_API __attribute__((visibility("default")))
#else
#define LURVO_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended. 0 to 6 are the C++ interface's Outcome in its order (lurvo/outcome.h),
 * 7 on are the C interface's own. */
enum lurvo_outcome {
    LURVO_CONVERTED = 0,         /* done: the whole input converted, the document complete */
    LURVO_NOT_ENOUGH_MEMORY = 1, /* no memory for the buffers: the output untouched */
    LURVO_INPUT_NOT_FOUND = 2,   /* the input cannot be opened, or is a directory: untouched */
    LURVO_INPUT_IS_OUTPUT = 3,   /* the input is the output file, by any name: untouched */
    LURVO_POINT_CUT_SHORT = 4,   /* a point list ended early or its read failed: the whole
                                    buffer loads so far (lurvo_error_polygon_id, _point_index) */
    LURVO_HEADER_READ_ERROR = 5, /* the system reported a read error where a header was due */
    LURVO_WRITE_FAILED = 6,      /* the output could not be created, locked, written, synced or
                                    closed, or the callback refused */
    LURVO_INVALID_ARGUMENT = 7   /* a NULL where a path, a callback, a reader or an array is
                                    needed, or an array of no possible size: nothing was done */
};

/* The name of an outcome code, "LURVO_WRITE_FAILED" for 6; NULL for a code that is none.
 * Static storage. */
LURVO_C_API const char* lurvo_outcome_name(int outcome);

/* ---- The error handle ------------------------------------------------------------------------
 * What the last call given this handle did: its outcome, the system's error number, where a
 * point list was cut, what was converted or read, and the sentence. Every call that takes it sets
 * all of it, success included (outcome 0, an empty message, and the counts of what the call
 * converted or its reader has read so far).
 *
 *   lurvo_error* error = lurvo_error_create();
 *   lurvo_convert_file("missing.b", "out.xml", error);
 *   lurvo_error_outcome(error);       // LURVO_INPUT_NOT_FOUND
 *   lurvo_error_system_error(error);  // ENOENT
 *   lurvo_error_message(error);       // "Could not find file missing.b."
 *   lurvo_error_free(error);
 *
 * lurvo_error_create answers NULL when there is no memory for it. Every function accepts that
 * NULL: the calls report by their answers alone, and the accessors read a NULL handle as the
 * outcome LURVO_NOT_ENOUGH_MEMORY with its sentence "Not enough memory." (and 0 elsewhere). */
typedef struct lurvo_error lurvo_error;

LURVO_C_API lurvo_error* lurvo_error_create(void);
/* Frees the handle and its message; NULL is ignored. */
LURVO_C_API void lurvo_error_free(lurvo_error* error);

LURVO_C_API int lurvo_error_outcome(const lurvo_error* error);
/* The lurvo program's sentence for the outcome, without its prefix "lurvo:  " and line feed,
 * whole however long the paths in it: "Could not write file coast.xml."; "" after success; never
 * NULL. Valid until the handle is next used or freed. Should there be no memory left for the
 * sentence itself, it reads "Not enough memory." (the outcome stays the call's). The system's
 * words for the reason, where there is one, are strerror(lurvo_error_system_error(error)). */
LURVO_C_API const char* lurvo_error_message(const lurvo_error* error);
/* The error number (errno, or the nearest one on Windows) of a failed open, read or write;
 * EWOULDBLOCK when another writer holds the output's lock; 0 when the input was merely cut,
 * a callback refused, or nothing failed. */
LURVO_C_API int lurvo_error_system_error(const lurvo_error* error);
/* For LURVO_POINT_CUT_SHORT: the polygon whose point list ended early and the 0-based index of
 * its first point that did not arrive whole; 0 otherwise. */
LURVO_C_API int32_t lurvo_error_polygon_id(const lurvo_error* error);
LURVO_C_API int32_t lurvo_error_point_index(const lurvo_error* error);
/* The counts of the last call, a successful one too: after a conversion, whatever its outcome,
 * the polygons begun in the document and the points written (those before a failure, after
 * one), and the bytes after the last whole record that were dropped: 1 to 35 when a converted
 * file ends inside a header, 0 to 7 of a point record cut short. After any reader's call: the
 * reader's polygons and points read so far (skipped ones too), and, once its reading has ended,
 * its trailing bytes. 0 after a call that converts and reads nothing. */
LURVO_C_API uint64_t lurvo_error_polygon_count(const lurvo_error* error);
LURVO_C_API uint64_t lurvo_error_point_count(const lurvo_error* error);
LURVO_C_API uint32_t lurvo_error_trailing_bytes(const lurvo_error* error);

/* ---- The whole conversion --------------------------------------------------------------------
 * The shoreline file at input_path into the document at output_path, created or truncated once
 * the input is open, the buffers are there and the output's lock is held. Answers 0 when
 * converted, else the outcome's nonzero code; error may be NULL. The output is afterwards, by
 * outcome: untouched (input not found or the output itself, no memory, output not creatable or
 * locked by another writer), the whole buffer loads written so far (a cut or failed read, a
 * failed write), or the complete document: as the lurvo program leaves output.xml.
 *
 *   if (lurvo_convert_file("coast.b", "coast.xml", NULL) != 0) { ... }
 */
LURVO_C_API int lurvo_convert_file(const char* input_path, const char* output_path,
                                   lurvo_error* error);

/* The same, all or nothing: the document is written beside the output and renamed over it only
 * when complete; on any failure the output is as it was (a missing one not created). Also across
 * a crash of the machine: the document is synced to the disk before the rename (a failed sync is
 * LURVO_WRITE_FAILED, the output as it was) and the output's directory after it, so that after
 * a crash the output is the old one or the whole new document, never an empty or partial file,
 * and the new one once the call has answered 0 (unless the directory's sync failed, which fails
 * nothing: a crash soon after may then bring back the old output). As convert_file_atomically
 * in lurvo/conversion.h. */
LURVO_C_API int lurvo_convert_file_atomically(const char* input_path, const char* output_path,
                                              lurvo_error* error);

/* Receives the document's bytes: nonzero when it took all `size` of them, 0 to refuse, which
 * ends the conversion with LURVO_WRITE_FAILED (system error 0). `bytes` is valid during the call
 * only. */
typedef int (*lurvo_write_callback)(void* context, const char* bytes, size_t size);

/* The conversion of input_path into `write`, called with `context` and the document in loads of
 * 1 MiB (1048576 bytes) and the rest at the end: the same bytes, in order, as the file would
 * hold. output_name stands for the output in the sentence of a refused write ("Could not write
 * file output.xml."); NULL gives "the sink". Answers as lurvo_convert_file. `write` is not
 * called before the input is open and the buffers are there, nor after a refusal.
 *
 *   static int append(void* context, const char* bytes, size_t size) {
 *       return fwrite(bytes, 1, size, (FILE*)context) == size;
 *   }
 *   int code = lurvo_convert_to_callback("coast.b", append, stdout, "standard output", error);
 */
LURVO_C_API int lurvo_convert_to_callback(const char* input_path, lurvo_write_callback write,
                                          void* context, const char* output_name,
                                          lurvo_error* error);

/* ---- A document in parts ---------------------------------------------------------------------
 * One file's document made side by side (threads, processes, a page's workers): the file cut at
 * polygon boundaries, which lurvo_find_polygon_boundaries finds, each stretch of it a file of its
 * own (a copy, a slice mounted as a file), converted by lurvo_convert_part_to_callback, and the
 * parts' bytes put end to end in file order: the document lurvo_convert_to_callback gives for the
 * whole file, byte for byte. As lurvo/document_part.h in C++.
 *
 *   uint64_t middle = size / 2, cut;
 *   lurvo_find_polygon_boundaries("coast.b", &middle, &cut, 1, error);
 *   // part1.b: coast.b's bytes [0, cut); part2.b: [cut, size)
 *   lurvo_convert_part_to_callback("part1.b", 1, 0, append, first, NULL, error);
 *   lurvo_convert_part_to_callback("part2.b", 0, 1, append, second, NULL, error);
 */

/* Converts the file at input_path, a stretch of a shoreline file between polygon boundaries, as
 * a part of that file's document into `write` (as lurvo_convert_to_callback: 1 MiB loads, the
 * rest at the end). begins_document nonzero: the stretch starts at the shoreline file's first
 * byte, and the part writes the document's head, its first polygon under LURVO_FIRST_EAST_LIMIT;
 * zero: it starts at a later polygon's header, every polygon under LURVO_LATER_EAST_LIMIT.
 * ends_document nonzero: the stretch reaches the file's end, and the part writes the root end
 * tag, its trailing bytes the file's; zero: it ends at a polygon boundary (trailing bytes there
 * would say it did not, and the parts are then not the document). Answers as
 * lurvo_convert_to_callback, with the counts of the part's own polygons and points; a failure
 * is the whole file's at that place, its sentence naming input_path: the parts' outcome is that
 * of the first part, in file order, that did not succeed. 1, 1 is lurvo_convert_to_callback. */
LURVO_C_API int lurvo_convert_part_to_callback(const char* input_path, int begins_document,
                                               int ends_document, lurvo_write_callback write,
                                               void* context, const char* output_name,
                                               lurvo_error* error);

/* For each i below count, boundaries[i] = the greatest polygon boundary of the shoreline file at
 * `path` at or below offsets[i] (taken in ascending order: one below its predecessor answers as
 * that one). The boundaries are 0 and the end of every whole polygon, its header and all the
 * points it announces; an offset beyond the last whole polygon answers its end. Found by reading
 * the headers and skipping the points, without converting, and only as far as the offsets need.
 * Answers the reading's outcome: 0 (the data ended, or every offset had its answer first),
 * LURVO_POINT_CUT_SHORT or LURVO_HEADER_READ_ERROR (with the boundaries before), or
 * LURVO_INPUT_NOT_FOUND and LURVO_NOT_ENOUGH_MEMORY (every boundary 0), and the error's counts
 * are the polygons and points read; LURVO_INVALID_ARGUMENT, nothing written, for NULL arrays
 * with a nonzero count or a NULL path. */
LURVO_C_API int lurvo_find_polygon_boundaries(const char* path, const uint64_t* offsets,
                                              uint64_t* boundaries, size_t count,
                                              lurvo_error* error);

/* ---- The reader ------------------------------------------------------------------------------
 * A shoreline file polygon by polygon: each header, with the east limit its points convert
 * under, then its points into the caller's arrays, as many at a time as the caller likes (one
 * at a time is the file record by record).
 *
 *   lurvo_reader* reader = lurvo_reader_open("coast.b", error);
 *   lurvo_polygon_header header;
 *   int32_t longitudes[4096], latitudes[4096];
 *   double xyz[3 * 4096];
 *   while (reader != NULL && lurvo_reader_next_polygon(reader, &header, error) == 1) {
 *       size_t arrived;
 *       while ((arrived = lurvo_reader_read_points(reader, longitudes, latitudes, 4096,
 *                                                  error)) > 0) {
 *           lurvo_to_unit_vectors(longitudes, latitudes, arrived, header.wrap_flag,
 *                                 header.east_limit, xyz);
 *       }
 *   }
 *   // lurvo_error_outcome(error): 0 at the end of the data, else why the reading ended
 *   lurvo_reader_close(reader);
 */
typedef struct lurvo_reader lurvo_reader;

/* A polygon's 36-byte header, decoded, and the east limit of its points: LURVO_FIRST_EAST_LIMIT
 * for the first polygon of the file, LURVO_LATER_EAST_LIMIT for every later one. */
typedef struct lurvo_polygon_header {
    int32_t polygon_id;
    int32_t point_count; /* zero or negative: no point records follow */
    int32_t attributes[6];
    int16_t wrap_flag; /* nonzero allows the longitude wrap */
    int16_t attribute_short;
    int32_t east_limit;
} lurvo_polygon_header;

/* The east limits, in millionths of a degree: 270 and 180 degrees. */
#define LURVO_FIRST_EAST_LIMIT 270000000
#define LURVO_LATER_EAST_LIMIT 180000000

/* A reader of the existing file at `path` (not a directory), or NULL with the outcome
 * LURVO_INPUT_NOT_FOUND ("Could not find file PATH."), LURVO_NOT_ENOUGH_MEMORY or
 * LURVO_INVALID_ARGUMENT (a NULL path). The path is copied. */
LURVO_C_API lurvo_reader* lurvo_reader_open(const char* path, lurvo_error* error);

/* Skips what is left of the current polygon's points and reads the next header into *header:
 * answers 1 when one arrived whole, 0 when the reading has ended, with the outcome: 0 at the end
 * of the data (the trailing bytes counted), LURVO_HEADER_READ_ERROR, LURVO_POINT_CUT_SHORT (the
 * points skipped were cut short), LURVO_INVALID_ARGUMENT (a NULL reader or header). */
LURVO_C_API int lurvo_reader_next_polygon(lurvo_reader* reader, lurvo_polygon_header* header,
                                          lurvo_error* error);

/* Up to `count` of the current polygon's points that remain, in file order, into
 * longitudes[0..] and latitudes[0..] (each room for `count`); answers how many arrived. 0 when
 * the polygon has none left (outcome 0). Fewer than asked while the polygon had more left: its
 * point list was cut short (LURVO_POINT_CUT_SHORT, with the polygon and the index of the first
 * point missing) and the reading has ended. LURVO_INVALID_ARGUMENT for a NULL reader, or NULL
 * arrays with a nonzero count. */
LURVO_C_API size_t lurvo_reader_read_points(lurvo_reader* reader, int32_t* longitudes,
                                            int32_t* latitudes, size_t count, lurvo_error* error);

/* After the reading ended: the bytes after the last whole record, which a conversion drops
 * (1 to 35 when the file ends inside a header, 0 to 7 of a point record cut short); 0 before. */
LURVO_C_API uint32_t lurvo_reader_trailing_bytes(const lurvo_reader* reader);

/* Closes the file and frees the reader; NULL is ignored. */
LURVO_C_API void lurvo_reader_close(lurvo_reader* reader);

/* ---- Unit vectors ----------------------------------------------------------------------------
 * xyz[3 i], xyz[3 i + 1], xyz[3 i + 2] = x, y, z of vertex i (longitudes[i], latitudes[i], in
 * millionths of a degree) for each i below count, the same bits as the C++ to_unit_vector with
 * wrap_flag and east_limit (lurvo/unit_vector.h): a longitude beyond east_limit wraps by -360
 * degrees when wrap_flag is nonzero. xyz holds 3 * count doubles. The same bits on every machine,
 * however the caller compiles: the arithmetic is the library's, with its own correctly rounded
 * sine and cosine. Answers LURVO_CONVERTED (0), or LURVO_INVALID_ARGUMENT, with nothing written,
 * for a NULL array with a nonzero count, or a count of which no array holds 3 * count doubles;
 * with a count of 0 any array may be NULL.
 *
 *   int32_t lon = 45000000, lat = 45000000;
 *   double v[3];
 *   int code = lurvo_to_unit_vectors(&lon, &lat, 1, 0, LURVO_FIRST_EAST_LIMIT, v);
 *   // code 0; v about 0.5 0.5 0.70711
 */
LURVO_C_API int lurvo_to_unit_vectors(const int32_t* longitudes, const int32_t* latitudes,
                                      size_t count, int16_t wrap_flag, int32_t east_limit,
                                      double* xyz);

/* ---- The number format -----------------------------------------------------------------------
 * The longest text of lurvo_format_coordinate, without its NUL: a sign, 309 integer digits, the
 * point and five decimals; char text[LURVO_MAX_COORDINATE_LENGTH + 1] holds any with its NUL. */
#define LURVO_MAX_COORDINATE_LENGTH 316
/* The longest text of a value within [-1, 1] (every component of a unit vector), without its
 * NUL: "-1.00000"; char text[LURVO_MAX_UNIT_COORDINATE_LENGTH + 1], 9 bytes, holds any with its
 * NUL. */
#define LURVO_MAX_UNIT_COORDINATE_LENGTH 8

/* The document's text of `value` (five decimals, rounded to 17 significant digits and then to
 * five decimals, halves away from zero both times) into text[0 .. capacity - 1], as snprintf
 * writes: answers the whole text's length, without its NUL, whatever the capacity; writes at
 * most capacity - 1 of its characters and then a NUL, so that the text is whole when the
 * answer is below the capacity; writes nothing when the capacity is 0 or text is NULL (which
 * asks for the length alone). Any double: infinities and NaNs give "inf", "-inf" and "nan".
 *
 *   char text[LURVO_MAX_UNIT_COORDINATE_LENGTH + 1];
 *   lurvo_format_coordinate(0.015625, text, sizeof text);   // 7, "0.01563"
 *   lurvo_format_coordinate(-1e-9, text, sizeof text);      // 8, "-0.00000"
 *   lurvo_format_coordinate(-0.5, text, 8);                 // 8, "-0.5000": cut to its room
 *   lurvo_format_coordinate(1e300, NULL, 0);                // 307: the room it needs, less 1
 */
LURVO_C_API size_t lurvo_format_coordinate(double value, char* text, size_t capacity);

/* ---- The version -----------------------------------------------------------------------------
 * The version of the library the program runs with, "2.0.0" (static storage), and the same as
 * 10000 * major + 100 * minor + patch (20000). */
LURVO_C_API const char* lurvo_version_string(void);
LURVO_C_API int lurvo_version_number(void);

#ifdef __cplusplus
}
#endif

#endif
