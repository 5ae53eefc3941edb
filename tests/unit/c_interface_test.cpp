// The C interface's own behaviour, beside what check_c_clients.py holds against the program: the
// error handle (a NULL one, its reuse, a message as long as its path), the arguments it refuses,
// the reader's states (east limits, skipped and cut point lists, calls after the end), and the
// vectors and numbers against the C++ interface for counts around its blocks.
#include "lurvo/lurvo_c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lurvo/coordinate_format.h"
#include "lurvo/document_part.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

using test::ScopedTempDir;
using test::ShorelineBuilder;

// A handle freed at the end of the scope.
struct Error {
    // Creation can itself run out of memory. The two readers below still work on a NULL handle,
    // which reads as lack of memory.
    lurvo_error* handle = lurvo_error_create();
    Error() = default;
    // The handle is owned, and a copy would free it a second time.
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { lurvo_error_free(handle); }
    int outcome() const { return lurvo_error_outcome(handle); }
    // Returns a std::string of its own, so comparisons look at the characters, and the text
    // outlives a later call that resets the handle.
    std::string message() const { return lurvo_error_message(handle); }
};

TEST(CInterface, NullHandleReadsAsLackOfMemoryAndEveryCallAcceptsIt) {
    EXPECT_EQ(lurvo_error_outcome(nullptr), LURVO_NOT_ENOUGH_MEMORY);
    EXPECT_STREQ(lurvo_error_message(nullptr), "Not enough memory.");
    EXPECT_EQ(lurvo_error_system_error(nullptr), 0);
    EXPECT_EQ(lurvo_error_point_count(nullptr), 0U);
    // Freeing or closing NULL does nothing, so cleanup code needs no test of its own.
    lurvo_error_free(nullptr);
    lurvo_reader_close(nullptr);

    const ScopedTempDir dir;
    const std::string input = test::path_text(dir / "in.b");
    const std::string output = test::path_text(dir / "out.xml");
    test::write_file(dir / "in.b", ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    // Without a handle the returned code is all the caller learns, so it has to be the same code
    // that a handle would hold.
    EXPECT_EQ(lurvo_convert_file(input.c_str(), output.c_str(), nullptr), LURVO_CONVERTED);
    EXPECT_EQ(lurvo_convert_file((input + "-missing").c_str(), output.c_str(), nullptr),
              LURVO_INPUT_NOT_FOUND);
    EXPECT_EQ(lurvo_convert_file(nullptr, output.c_str(), nullptr), LURVO_INVALID_ARGUMENT);
    lurvo_reader* reader = lurvo_reader_open(input.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    lurvo_polygon_header header;
    EXPECT_EQ(lurvo_reader_next_polygon(reader, &header, nullptr), 1);
    std::int32_t longitude = 1;
    std::int32_t latitude = 1;
    EXPECT_EQ(lurvo_reader_read_points(reader, &longitude, &latitude, 1, nullptr), 1U);
    // The answer 0 is given both at a plain end and on a failure. Only a handle's outcome tells
    // them apart, as the later reader tests show.
    EXPECT_EQ(lurvo_reader_next_polygon(reader, &header, nullptr), 0);
    lurvo_reader_close(reader);
}

// A write callback that accepts nothing: 0 stops the conversion with LURVO_WRITE_FAILED. Among the
// refused arguments it only stands in as a callback that is not NULL, and the outcome expected
// there shows that the argument check comes first.
int refuse(void* /*context*/, const char* /*bytes*/, std::size_t /*size*/) {
    return 0;
}

// Each case leaves out one required pointer and expects the sentence that names the function and
// the parameter. The callback's context may be NULL and is so in these cases, yet no sentence
// names it.
TEST(CInterface, NullArgumentsAreRefusedWithTheirNames) {
    const ScopedTempDir dir;
    test::write_file(dir / "in.b",
                     ShorelineBuilder().polygon(1, 2).point(0, 0).point(1, 1).bytes());
    const std::string input = test::path_text(dir / "in.b");
    const std::string output = test::path_text(dir / "out.xml");
    const char* in = input.c_str();
    const char* out = output.c_str();
    lurvo_reader* reader = lurvo_reader_open(in, nullptr);
    ASSERT_NE(reader, nullptr);
    lurvo_polygon_header header;
    // The reader has to stand on a polygon with unread points before the cases run, so that the
    // reads at the end can show whether a refused call took one.
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, nullptr), 1);
    std::int32_t point[2];
    const std::uint64_t offsets[1] = {50};
    // A marker no walk would leave here: the polygon takes 36 + 2 * 8 = 52 bytes, so offset 50
    // lies inside it and its boundary would be 0. Finding 7 at the end means that nothing was
    // stored.
    std::uint64_t found[1] = {7};
    const struct {
        const char* sentence;
        // The lambdas capture the locals by reference, so they may run only within this test.
        // Those of the reader also check the value returned, NULL or 0, which is how a caller
        // without a handle notices the refusal.
        std::function<void(lurvo_error*)> call;
    } cases[] = {
        {"lurvo_convert_file: input_path is NULL.",
         [&](lurvo_error* e) { lurvo_convert_file(nullptr, out, e); }},
        {"lurvo_convert_file: output_path is NULL.",
         [&](lurvo_error* e) { lurvo_convert_file(in, nullptr, e); }},
        {"lurvo_convert_file_atomically: input_path is NULL.",
         [&](lurvo_error* e) { lurvo_convert_file_atomically(nullptr, out, e); }},
        {"lurvo_convert_file_atomically: output_path is NULL.",
         [&](lurvo_error* e) { lurvo_convert_file_atomically(in, nullptr, e); }},
        {"lurvo_convert_to_callback: input_path is NULL.",
         [&](lurvo_error* e) { lurvo_convert_to_callback(nullptr, refuse, nullptr, out, e); }},
        {"lurvo_convert_to_callback: write is NULL.",
         [&](lurvo_error* e) { lurvo_convert_to_callback(in, nullptr, nullptr, out, e); }},
        {"lurvo_convert_part_to_callback: input_path is NULL.",
         [&](lurvo_error* e) {
             // The two ones mark the part as both the beginning and the end of its document.
             lurvo_convert_part_to_callback(nullptr, 1, 1, refuse, nullptr, out, e);
         }},
        {"lurvo_convert_part_to_callback: write is NULL.",
         [&](lurvo_error* e) {
             lurvo_convert_part_to_callback(in, 1, 1, nullptr, nullptr, out, e);
         }},
        {"lurvo_find_polygon_boundaries: path is NULL.",
         [&](lurvo_error* e) { lurvo_find_polygon_boundaries(nullptr, offsets, found, 1, e); }},
        {"lurvo_find_polygon_boundaries: offsets is NULL.",
         [&](lurvo_error* e) { lurvo_find_polygon_boundaries(in, nullptr, found, 1, e); }},
        {"lurvo_find_polygon_boundaries: boundaries is NULL.",
         [&](lurvo_error* e) { lurvo_find_polygon_boundaries(in, offsets, nullptr, 1, e); }},
        {"lurvo_reader_open: path is NULL.",
         [&](lurvo_error* e) { EXPECT_EQ(lurvo_reader_open(nullptr, e), nullptr); }},
        {"lurvo_reader_next_polygon: reader is NULL.",
         [&](lurvo_error* e) { EXPECT_EQ(lurvo_reader_next_polygon(nullptr, &header, e), 0); }},
        {"lurvo_reader_next_polygon: header is NULL.",
         [&](lurvo_error* e) { EXPECT_EQ(lurvo_reader_next_polygon(reader, nullptr, e), 0); }},
        {"lurvo_reader_read_points: reader is NULL.",
         [&](lurvo_error* e) {
             // The array of two serves as two arrays of one: the longitude goes to point[0], the
             // latitude to point[1].
             EXPECT_EQ(lurvo_reader_read_points(nullptr, point, point + 1, 1, e), 0U);
         }},
        {"lurvo_reader_read_points: longitudes is NULL.",
         [&](lurvo_error* e) {
             // The count of 1 matters: with a count of 0, NULL arrays are accepted, as the read
             // after the loop shows.
             EXPECT_EQ(lurvo_reader_read_points(reader, nullptr, point + 1, 1, e), 0U);
         }},
        {"lurvo_reader_read_points: latitudes is NULL.",
         [&](lurvo_error* e) {
             EXPECT_EQ(lurvo_reader_read_points(reader, point, nullptr, 1, e), 0U);
         }},
    };
    for (const auto& c : cases) {
        // A new handle for each case, so that a sentence left by the case before cannot satisfy
        // this one.
        const Error error;
        c.call(error.handle);
        EXPECT_EQ(error.outcome(), LURVO_INVALID_ARGUMENT) << c.sentence;
        EXPECT_EQ(error.message(), c.sentence);
    }
    // Nothing was converted, and the reader still reads: both points of its polygon remain,
    // the refused calls having taken none.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xml"));
    EXPECT_EQ(found[0], 7U);
    std::int32_t longitudes[2];
    std::int32_t latitudes[2];
    // Asking for no points needs no arrays and moves nothing, so the next read still finds both
    // points.
    EXPECT_EQ(lurvo_reader_read_points(reader, nullptr, nullptr, 0, nullptr), 0U);
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 2, nullptr), 2U);
    // The second point is (1, 1) and the first (0, 0), so a 1 here shows that the order held and
    // that reading began at the first point.
    EXPECT_EQ(longitudes[1], 1);
    lurvo_reader_close(reader);
}

// One handle goes through a file not found, a cut point list and a success. After each call the
// fields are checked for what the previous one would have left behind.
TEST(CInterface, HandleIsResetByEveryCallAndHoldsAMessageAsLongAsItsPath) {
    const ScopedTempDir dir;
    // A path longer than any fixed buffer would hold: 2800 bytes in directories that are not.
    std::string missing = test::path_text(dir.path());
    // Each round adds a slash and 199 equal letters, 'a' to 'n', so 14 * 200 = 2800 bytes. The
    // single names stay below the 255 bytes Linux allows; a longer one would fail with
    // ENAMETOOLONG and not with the ENOENT expected below.
    for (int i = 0; i < 14; ++i) {
        missing += "/" + std::string(199, static_cast<char>('a' + i));
    }
    missing += "/in.b";
    const Error error;
    EXPECT_EQ(lurvo_convert_file(missing.c_str(), "unused.xml", error.handle),
              LURVO_INPUT_NOT_FOUND);
    EXPECT_EQ(error.message(), "Could not find file " + missing + ".");
#if !defined(_WIN32)
    EXPECT_EQ(lurvo_error_system_error(error.handle), ENOENT);
#endif

    // Three points are announced, but after the first whole one only a single byte follows. The
    // point that fails is therefore index 1, counted from 0.
    test::write_file(dir / "in.b", ShorelineBuilder().polygon(7, 3).point(0, 0).raw({1}).bytes());
    const std::string cut = test::path_text(dir / "in.b");
    const std::string output = test::path_text(dir / "out.xml");
    EXPECT_EQ(lurvo_convert_file(cut.c_str(), output.c_str(), error.handle), LURVO_POINT_CUT_SHORT);
    EXPECT_EQ(error.message(), "Error reading file " + cut + " for polygon 7, point 1.");
    EXPECT_EQ(lurvo_error_polygon_id(error.handle), 7);
    EXPECT_EQ(lurvo_error_point_index(error.handle), 1);
    // A file that ends too early is no error of the system, so the ENOENT of the previous call
    // must be gone.
    EXPECT_EQ(lurvo_error_system_error(error.handle), 0);

    // The same path with new contents: the one announced point is whole, and the two bytes after
    // it are too few for a 36-byte header. They count as trailing bytes and do not make the
    // conversion fail.
    test::write_file(dir / "in.b",
                     ShorelineBuilder().polygon(7, 1).point(0, 0).raw({1, 2}).bytes());
    EXPECT_EQ(lurvo_convert_file(cut.c_str(), output.c_str(), error.handle), LURVO_CONVERTED);
    EXPECT_EQ(error.message(), "");
    // The id belongs to a failure, so after a success it is back to 0 although polygon 7 was
    // converted.
    EXPECT_EQ(lurvo_error_polygon_id(error.handle), 0);
    EXPECT_EQ(lurvo_error_polygon_count(error.handle), 1U);
    EXPECT_EQ(lurvo_error_point_count(error.handle), 1U);
    EXPECT_EQ(lurvo_error_trailing_bytes(error.handle), 2U);
}

// The codes are written as plain numbers, not as the header's constants, so that renumbering the
// outcomes fails here. Programs already compiled hold the numbers, not the names.
TEST(CInterface, OutcomeNamesAndTheirCodes) {
    const struct {
        int code;
        const char* name;
    } names[] = {{0, "LURVO_CONVERTED"},       {1, "LURVO_NOT_ENOUGH_MEMORY"},
                 {2, "LURVO_INPUT_NOT_FOUND"}, {3, "LURVO_INPUT_IS_OUTPUT"},
                 {4, "LURVO_POINT_CUT_SHORT"}, {5, "LURVO_HEADER_READ_ERROR"},
                 {6, "LURVO_WRITE_FAILED"},    {7, "LURVO_INVALID_ARGUMENT"}};
    for (const auto& n : names) {
        EXPECT_STREQ(lurvo_outcome_name(n.code), n.name);
    }
    // The first number past the table and one below it. A new outcome with code 8 has to move this
    // bound as well as extend the table.
    EXPECT_EQ(lurvo_outcome_name(8), nullptr);
    EXPECT_EQ(lurvo_outcome_name(-1), nullptr);
}

// The four polygons are read in part, not at all, in full, and up to the cut. The calls depend on
// their order, since each header request moves the one reader on.
TEST(CInterface, ReaderGivesEastLimitsSkipsUnreadPointsAndRepeatsHowItEnded) {
    const ScopedTempDir dir;
    ShorelineBuilder file;
    file.polygon(10, 3, 1).point(1, 2).point(3, 4).point(5, 6);
    file.polygon(11, -4);  // no points
    file.polygon(12, 2).point(7, 8).point(9, 10);
    file.polygon(13, 5).point(11, 12).raw({1, 2, 3});  // cut after one point
    test::write_file(dir / "in.b", file.bytes());
    const std::string input = test::path_text(dir / "in.b");
    const Error error;
    lurvo_reader* reader = lurvo_reader_open(input.c_str(), error.handle);
    ASSERT_NE(reader, nullptr);
    lurvo_polygon_header header;
    std::int32_t longitudes[8];
    std::int32_t latitudes[8];

    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    EXPECT_EQ(header.polygon_id, 10);
    EXPECT_EQ(header.wrap_flag, 1);
    // The limit follows from the polygon's place in the file, not from its wrap flag: the first
    // gets its own limit, and the others share the later one.
    EXPECT_EQ(header.east_limit, LURVO_FIRST_EAST_LIMIT);
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 1, error.handle), 1U);
    EXPECT_EQ(latitudes[0], 2);
    // Two points left unread, skipped by the next header.
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    EXPECT_EQ(header.polygon_id, 11);
    // The count is handed over as the file has it. A caller that sizes arrays by it must allow for
    // negative values, which mean no points.
    EXPECT_EQ(header.point_count, -4);
    EXPECT_EQ(header.east_limit, LURVO_LATER_EAST_LIMIT);
    // No points and no error: 0 alone does not mean that the reading failed, so the outcome is
    // checked beside it.
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 8, error.handle), 0U);
    EXPECT_EQ(error.outcome(), LURVO_CONVERTED);
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    EXPECT_EQ(header.east_limit, LURVO_LATER_EAST_LIMIT);
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 8, error.handle), 2U);
    EXPECT_EQ(longitudes[1], 9);
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    // A read can deliver points and fail in the same call. The one whole point is valid, and the
    // outcome tells that the list broke off after it.
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 8, error.handle), 1U);
    const std::string sentence = "Error reading file " + input + " for polygon 13, point 1.";
    EXPECT_EQ(error.outcome(), LURVO_POINT_CUT_SHORT);
    EXPECT_EQ(error.message(), sentence);
    // The polygon whose points are cut counts too, since its header was read whole.
    EXPECT_EQ(lurvo_error_polygon_count(error.handle), 4U);
    // That is 3 + 0 + 2 + 1, so skipped points count as read while the four announced but absent
    // ones do not.
    EXPECT_EQ(lurvo_error_point_count(error.handle), 6U);  // the two skipped among them
    EXPECT_EQ(lurvo_reader_trailing_bytes(reader), 3U);
    // Every later call says how the reading ended, and reads nothing.
    EXPECT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 0);
    EXPECT_EQ(error.message(), sentence);
    EXPECT_EQ(lurvo_reader_read_points(reader, longitudes, latitudes, 8, error.handle), 0U);
    EXPECT_EQ(error.outcome(), LURVO_POINT_CUT_SHORT);
    lurvo_reader_close(reader);
}

// Neither file's points are requested here, so the second header request has to pass over them
// itself and is the call that meets the end.
TEST(CInterface, ReaderReportsACutWhileSkippingAndTrailingBytesAtTheEnd) {
    const ScopedTempDir dir;
    test::write_file(dir / "cut.b", ShorelineBuilder().polygon(5, 4).point(1, 1).bytes());
    test::write_file(dir / "tail.b",
                     ShorelineBuilder().polygon(5, 1).point(1, 1).raw({9, 9, 9, 9, 9}).bytes());
    const Error error;
    lurvo_polygon_header header;
    lurvo_reader* reader = lurvo_reader_open(test::path_text(dir / "cut.b").c_str(), nullptr);
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    // Four points are announced and one is there. Skipping must notice this, or a cut file would
    // look like one that ended in order.
    EXPECT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 0);
    EXPECT_EQ(error.outcome(), LURVO_POINT_CUT_SHORT);
    EXPECT_EQ(lurvo_error_point_index(error.handle), 1);
    lurvo_reader_close(reader);

    reader = lurvo_reader_open(test::path_text(dir / "tail.b").c_str(), nullptr);
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 1);
    // The polygon's point is still unread at this moment, so the reader cannot know yet what
    // follows it.
    EXPECT_EQ(lurvo_reader_trailing_bytes(reader), 0U);  // not yet ended
    EXPECT_EQ(lurvo_reader_next_polygon(reader, &header, error.handle), 0);
    EXPECT_EQ(error.outcome(), LURVO_CONVERTED);
    // After the skipped point five bytes remain, fewer than a header. The reader and the handle
    // must report the same number.
    EXPECT_EQ(lurvo_reader_trailing_bytes(reader), 5U);
    EXPECT_EQ(lurvo_error_trailing_bytes(error.handle), 5U);
    lurvo_reader_close(reader);

    const std::string directory = test::path_text(dir.path());
    // The path exists but holds no readable file, which has the same outcome as a missing one. The
    // answer is NULL, so there is no reader to close.
    EXPECT_EQ(lurvo_reader_open(directory.c_str(), error.handle), nullptr);
    EXPECT_EQ(error.outcome(), LURVO_INPUT_NOT_FOUND);
    EXPECT_EQ(error.message(), "Could not find file " + directory + ".");
}

// Collects a document in memory. The conversion passes the object's address through as the
// context, and append adds each piece by its size, since a piece need not end in a NUL. The 1 it
// returns asks for more, where refuse returns 0.
struct Gathered {
    std::string bytes;
    static int append(void* context, const char* bytes, std::size_t size) {
        static_cast<Gathered*>(context)->bytes.append(bytes, size);
        return 1;
    }
};

// The C faces of a document in parts: any nonzero integer is true, the boundaries and the counts
// are the C++ interface's, and a part's failure has its outcome's sentence (document_part_test.cpp
// holds the parts to the whole).
TEST(CInterface, PartsAndBoundariesAreThoseOfTheCppInterface) {
    const ScopedTempDir dir;
    ShorelineBuilder file;
    // With the wrap flag, 270 degrees east is converted differently in the first polygon and in
    // later ones, down to the sign of a zero. Polygon 2 repeats it, so a part that mistook its
    // place in the document would differ in its bytes.
    file.polygon(1, 2, 1).point(270000000, 0).point(1, 1);
    file.polygon(2, 1, 1).point(270000000, 0);
    file.polygon(3, 2, 0).point(2, 2).raw({1, 2, 3});  // cut after one point
    test::write_file(dir / "in.b", file.bytes());
    const std::string input = test::path_text(dir / "in.b");
    // The polygons start at bytes 0, 52 and 96, and the file ends at 143. Offset 60 lies in the
    // second polygon and gives 52. Offset 200 lies past the end and gives 96, the start of the cut
    // polygon, and makes the walk go far enough to meet the cut.
    const std::uint64_t offsets[] = {0, 60, 200};
    std::uint64_t c_found[3];
    std::uint64_t cpp_found[3];
    const Error error;
    EXPECT_EQ(lurvo_find_polygon_boundaries(input.c_str(), offsets, c_found, 3, error.handle),
              LURVO_POINT_CUT_SHORT);
    EXPECT_EQ(error.message(), "Error reading file " + input + " for polygon 3, point 1.");
    EXPECT_EQ(lurvo_error_polygon_count(error.handle), 3U);
    const ReadingEnd end = find_polygon_boundaries(input.c_str(), offsets, cpp_found);
    EXPECT_EQ(std::vector(c_found, c_found + 3), std::vector(cpp_found, cpp_found + 3));
    // The literal values catch an error that both interfaces share, which comparing them with each
    // other would miss.
    EXPECT_EQ(std::vector(c_found, c_found + 3), (std::vector<std::uint64_t>{0, 52, 96}));
    EXPECT_EQ(end.outcome, Outcome::point_cut_short);

    const std::string bytes = test::read_file(dir / "in.b");
    test::write_file(dir / "first.b", bytes.substr(0, 52));
    // Only the 44 bytes of polygon 2 (36 + 8). The cut polygon stays out, so that both parts
    // convert without failure.
    test::write_file(dir / "second.b", bytes.substr(52, 44));
    // A C caller may pass any nonzero integer as true, so a comparison with 1 inside the interface
    // would fail on -5.
    for (const int yes : {1, -5}) {
        // The strings only grow, so each round needs empty ones.
        Gathered whole;
        Gathered first;
        Gathered second;
        lurvo_convert_part_to_callback(test::path_text(dir / "first.b").c_str(), yes, 0,
                                       Gathered::append, &first, nullptr, error.handle);
        EXPECT_EQ(error.outcome(), LURVO_CONVERTED);
        EXPECT_EQ(lurvo_error_point_count(error.handle), 2U);
        // Polygon 2 comes first in this file, but the 0 says that the part does not begin the
        // document, so it must be converted under the later east limit.
        lurvo_convert_part_to_callback(test::path_text(dir / "second.b").c_str(), 0, yes,
                                       Gathered::append, &second, nullptr, error.handle);
        EXPECT_EQ(lurvo_error_polygon_count(error.handle), 1U);
        test::write_file(dir / "both.b", bytes.substr(0, 96));
        lurvo_convert_to_callback(test::path_text(dir / "both.b").c_str(), Gathered::append, &whole,
                                  nullptr, nullptr);
        EXPECT_EQ(first.bytes + second.bytes, whole.bytes);
    }
    EXPECT_EQ(lurvo_convert_part_to_callback(input.c_str(), 0, 0, refuse, nullptr, "out.xml",
                                             error.handle),
              LURVO_POINT_CUT_SHORT);
    EXPECT_EQ(lurvo_error_point_index(error.handle), 1);
    test::write_file(dir / "first.b", bytes.substr(0, 52));
    // The name beside the callback only appears in the sentence here; the bytes go to the
    // callback, whose first 0 ends the conversion.
    EXPECT_EQ(lurvo_convert_part_to_callback(test::path_text(dir / "first.b").c_str(), 1, 0, refuse,
                                             nullptr, "out.xml", error.handle),
              LURVO_WRITE_FAILED);
    EXPECT_EQ(error.message(), "Could not write file out.xml.");
}

TEST(CInterface, ReaderDeliversMoreThanTheCppReadersCapInOneCall) {
    const std::size_t count = 131072 + 1000;  // beyond ShorelineReader::max_point_records
    const ScopedTempDir dir;
    ShorelineBuilder file;
    file.polygon(1, static_cast<std::int32_t>(count));
    // Each longitude is its point's index and each latitude the negative of it, so a lost,
    // repeated or swapped value shows wherever the call joins its portions.
    for (std::size_t i = 0; i < count; ++i) {
        file.point(static_cast<std::int32_t>(i), -static_cast<std::int32_t>(i));
    }
    test::write_file(dir / "in.b", file.bytes());
    lurvo_reader* reader = lurvo_reader_open(test::path_text(dir / "in.b").c_str(), nullptr);
    lurvo_polygon_header header;
    ASSERT_EQ(lurvo_reader_next_polygon(reader, &header, nullptr), 1);
    // Room for five more points than the file has: the call must return the number delivered, not
    // the number asked for.
    std::vector<std::int32_t> longitudes(count + 5);
    std::vector<std::int32_t> latitudes(count + 5);
    ASSERT_EQ(
        lurvo_reader_read_points(reader, longitudes.data(), latitudes.data(), count + 5, nullptr),
        count);
    // Every 4099th point is checked. The last one sampled is 32 * 4099 = 131168, which already
    // lies beyond the cap of 131072.
    for (std::size_t i = 0; i < count; i += 4099) {
        ASSERT_EQ(longitudes[i], static_cast<std::int32_t>(i));
        ASSERT_EQ(latitudes[i], -static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(longitudes[count - 1], static_cast<std::int32_t>(count - 1));
    lurvo_reader_close(reader);
}

// Comparing doubles with == would take -0.0 for 0.0, and the sign of a zero reaches the text in
// places, so the vectors are compared by their bits.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The vectors of counts around the interface's blocks of 256, bit for bit those of the C++
// to_unit_vector, with longitudes beyond either east limit and a wrap flag.
TEST(CInterface, UnitVectorsAreTheCppInterfacesBits) {
    // A fixed seed gives the same coordinates in every run, so a failure can be repeated.
    std::mt19937 random(24);
    // None, one, one short of a block, a whole block, one over, and 1000 = 3 * 256 + 232, which
    // ends in a partial block after several whole ones.
    for (const std::size_t count : {0U, 1U, 255U, 256U, 257U, 1000U}) {
        for (const std::int32_t east_limit : {first_east_limit, later_east_limit}) {
            std::vector<std::int32_t> longitudes(count);
            std::vector<std::int32_t> latitudes(count);
            for (std::size_t i = 0; i < count; ++i) {
                // The remainder is made signed before the subtraction, so the longitudes run from
                // -360000000 to 360000000 without unsigned wraparound.
                longitudes[i] = static_cast<std::int32_t>(random() % 720000001) - 360000000;
                latitudes[i] = static_cast<std::int32_t>(random() % 180000001) - 90000000;
            }
            // The extra element keeps its 42.0 unless the call writes too far. With a count of 0
            // it is the only element, and the arrays of coordinates may then be NULL.
            std::vector<double> xyz(3 * count + 1, 42.0);
            lurvo_to_unit_vectors(longitudes.data(), latitudes.data(), count, 1, east_limit,
                                  xyz.data());
            for (std::size_t i = 0; i < count; ++i) {
                const UnitVector v = to_unit_vector({longitudes[i], latitudes[i]}, 1, east_limit);
                // The output is interleaved, with x, y and z of point i at 3 * i and the two
                // places after it.
                ASSERT_EQ(bits(xyz[3 * i]), bits(v.x)) << i;
                ASSERT_EQ(bits(xyz[3 * i + 1]), bits(v.y)) << i;
                ASSERT_EQ(bits(xyz[3 * i + 2]), bits(v.z)) << i;
            }
            EXPECT_EQ(xyz[3 * count], 42.0) << "written beyond 3 * count";
        }
    }
}

// NULL arrays with a count are refused, before anything is read or written; with no count they
// are no error.
TEST(CInterface, UnitVectorsRefuseNullArraysWithACount) {
    const std::int32_t coordinate = 0;
    double xyz[3] = {42.0, 42.0, 42.0};
    EXPECT_EQ(lurvo_to_unit_vectors(nullptr, nullptr, 1, 0, LURVO_FIRST_EAST_LIMIT, xyz),
              LURVO_INVALID_ARGUMENT);
    EXPECT_EQ(lurvo_to_unit_vectors(&coordinate, nullptr, 1, 0, LURVO_FIRST_EAST_LIMIT, xyz),
              LURVO_INVALID_ARGUMENT);
    EXPECT_EQ(xyz[0], 42.0);
    EXPECT_EQ(
        lurvo_to_unit_vectors(&coordinate, &coordinate, 1, 0, LURVO_FIRST_EAST_LIMIT, nullptr),
        LURVO_INVALID_ARGUMENT);
    EXPECT_EQ(lurvo_to_unit_vectors(nullptr, nullptr, 0, 0, LURVO_FIRST_EAST_LIMIT, nullptr),
              LURVO_CONVERTED);
    // A count whose 3 * count doubles no array holds.
    EXPECT_EQ(lurvo_to_unit_vectors(&coordinate, &coordinate, SIZE_MAX / 3 + 1, 0,
                                    LURVO_FIRST_EAST_LIMIT, xyz),
              LURVO_INVALID_ARGUMENT);
    EXPECT_EQ(lurvo_to_unit_vectors(&coordinate, &coordinate, 1, 0, LURVO_FIRST_EAST_LIMIT, xyz),
              LURVO_CONVERTED);
    // Longitude 0 and latitude 0 give the x axis exactly. The same arrays were refused above only
    // for their count.
    EXPECT_EQ(xyz[0], 1.0);
}

// The snprintf contract, at every capacity from none to more than enough: the length of the
// whole text answered, nothing written beyond the capacity, the text (or as much of it as fits)
// and a NUL within it; NULL with any capacity writes nothing. A char[8] for "-0.50000" once
// took a ninth byte.
TEST(CInterface, FormatWritesTheCppTextWithinItsCapacity) {
    const double values[] = {-0.5, 0.015625, -1e-9, -0.0, 1.0, -1.0, -1.7976931348623157e308};
    for (const double value : values) {
        char expected[max_coordinate_length];
        // The extent of the text comes from what format_coordinate returns, not from a NUL.
        const std::string text(expected, format_coordinate(value, expected));
        SCOPED_TRACE(text);
        // The range passes the two capacities that matter. "-0.50000" has 8 characters: a capacity
        // of 8 keeps "-0.5000" and the NUL, and 9 is the first to hold it all.
        for (std::size_t capacity = 0; capacity <= text.size() + 2; ++capacity) {
            // The eight extra characters catch writes past the capacity, since '#' occurs in none
            // of the texts.
            std::vector<char> buffer(capacity + 8, '#');
            ASSERT_EQ(lurvo_format_coordinate(value, buffer.data(), capacity), text.size());
            for (std::size_t i = capacity; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], '#') << "written beyond a capacity of " << capacity;
            }
            // With no capacity there is no room even for a NUL, so the buffer must not be read as
            // a string.
            if (capacity > 0) {
                const std::size_t kept = std::min(text.size(), capacity - 1);
                EXPECT_EQ(std::string(buffer.data()), text.substr(0, kept)) << capacity;
            }
        }
        // A caller can measure the text this way first and then allocate that length and one more
        // for the NUL.
        EXPECT_EQ(lurvo_format_coordinate(value, nullptr, 0), text.size());
        EXPECT_EQ(lurvo_format_coordinate(value, nullptr, 8), text.size());
    }
    // The constants' rooms, with their NUL.
    char unit[LURVO_MAX_UNIT_COORDINATE_LENGTH + 1];
    // The order matters, since the check after the loop reads what the last value, 1.0, left in
    // the buffer. -0.999996 rounds to "-1.00000" and so needs the full room.
    for (const double value : {-1.0, -0.999996, -0.5, -1e-300, 1.0}) {
        EXPECT_LE(lurvo_format_coordinate(value, unit, sizeof unit),
                  std::size_t{LURVO_MAX_UNIT_COORDINATE_LENGTH});
    }
    EXPECT_STREQ(unit, "1.00000");
    char text[LURVO_MAX_COORDINATE_LENGTH + 1];
    // The longest text reaches the constant exactly: a sign, 309 integer digits, the point and
    // five decimals make 316.
    EXPECT_EQ(lurvo_format_coordinate(-1.7976931348623157e308, text, sizeof text),
              std::size_t{LURVO_MAX_COORDINATE_LENGTH});
}

}  // namespace
}  // namespace lurvo::detail
