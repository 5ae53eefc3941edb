// The writer: the document's fixed text, its buffer loads, its failures, the sink, and
// write_points (the codes and certainty of the block path) against format_coordinate alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lurvo/document_writer.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

using State = ShorelineXmlWriter::State;

TEST(ShorelineXmlWriter, WritesTwoPolygonsByteForByte) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer;
    EXPECT_EQ(writer.state(), State::unopened);
    EXPECT_FALSE(std::filesystem::exists(dir / "output.xml"));  // construction touches nothing
    writer.begin_document("output.xml");
    EXPECT_EQ(writer.state(), State::writing);
    writer.begin_polygon();
    writer.write_point({1, 0, 0});
    writer.write_point({0.5, -0.5, -0.70710678118654757});
    writer.write_point({1e-9, 1, -1e-9});
    writer.end_polygon();
    writer.begin_polygon();
    writer.end_polygon();
    // Nothing reaches the file before the end: the text sits in the buffer.
    EXPECT_EQ(test::read_file(dir / "output.xml"), "");
    writer.end_document();
    EXPECT_EQ(writer.state(), State::closed);
    EXPECT_FALSE(writer.failed());

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
        "<shorelinedata>\r\n"
        "<polygon>\r\n"
        "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n"
        "<point x=\"0.50000\" y=\"-0.50000\" z=\"-0.70711\"/>\r\n"
        "<point x=\"0.00000\" y=\"1.00000\" z=\"-0.00000\"/>\r\n"
        "</polygon>\r\n"
        "<polygon>\r\n"
        "</polygon>\r\n"
        "</shorelinedata>";
    const std::string written = test::read_file(dir / "output.xml");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), 265U);
}

TEST(ShorelineXmlWriter, HandsOverOnlyWholeBufferLoadsBeforeTheEnd) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer;
    writer.begin_document("output.xml");
    writer.begin_polygon();
    // 46 bytes a line: enough lines for two whole loads and a part.
    const std::size_t line_size = 46;
    const std::size_t lines = 2 * ShorelineXmlWriter::buffer_size / line_size + 100;
    for (std::size_t i = 0; i < lines; ++i) {
        writer.write_point({0.25, 0.5, 0.75});
    }
    const std::string partial = test::read_file(dir / "output.xml");
    EXPECT_EQ(partial.size(), 2 * ShorelineXmlWriter::buffer_size);
    writer.end_polygon();
    writer.end_document();
    const std::string whole = test::read_file(dir / "output.xml");
    EXPECT_EQ(whole.substr(0, partial.size()), partial);
    EXPECT_EQ(whole.size(), test::document_head.size() + 11 + lines * line_size + 12 + 16);
    EXPECT_EQ(whole.substr(whole.size() - 30), "\r\n</polygon>\r\n</shorelinedata>");
}

TEST(ShorelineXmlWriter, FailsWithoutTouchingAnythingWhenTheOpenFails) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    std::filesystem::create_directory(dir / "output.xml");
    ShorelineXmlWriter writer;
    writer.begin_document("output.xml");
    EXPECT_EQ(writer.state(), State::failed);
    writer.begin_polygon();
    writer.write_point({1, 0, 0});
    writer.end_document();
    EXPECT_EQ(writer.state(), State::failed);
    EXPECT_TRUE(writer.failed());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "output.xml"));
}

// /dev/full opens and refuses the first buffer load. Point by point or in one block, the writer
// fails there and stays failed through end_document.
TEST(ShorelineXmlWriter, FailsWhenTheDeviceRefusesAWrite) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no device that opens and refuses every write";
#else
    const std::size_t count = ShorelineXmlWriter::buffer_size / 46 + 1;
    for (const bool in_one_block : {false, true}) {
        SCOPED_TRACE(in_one_block ? "in one block" : "point by point");
        const test::ScopedTempDir dir;
        const test::ScopedCurrentDirectory in_dir(dir.path());
        std::filesystem::create_symlink("/dev/full", dir / "output.xml");
        ShorelineXmlWriter writer;
        writer.begin_document("output.xml");
        EXPECT_EQ(writer.state(), State::writing);  // the device opens; it is the write that fails
        if (in_one_block) {
            const std::vector<UnitVector> points(count, UnitVector{1, 0, 0});
            writer.write_points(points);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                writer.write_point({1, 0, 0});
            }
        }
        EXPECT_EQ(writer.state(), State::failed);
        writer.end_document();
        EXPECT_EQ(writer.state(), State::failed);
    }
#endif
}

// Values that the fast rounding must refuse or only just accept: halves of the sixth decimal
// and their neighbours, the carry into the integer digit, signed zeros and tiny values, the
// ends of the unit range and just beyond, and values no unit vector holds.
std::vector<double> awkward_values() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-9,
                                  -1e-9,
                                  1.0,
                                  -1.0,
                                  0.999996,
                                  -0.999996,
                                  0.999995,
                                  0.015625,
                                  -0.015625,
                                  0.123455,
                                  0.100005,
                                  1.0000000000000002,
                                  -1.0000000000000002,
                                  12345.678,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int n = 0; n < 100000; n += 997) {
        const double half = (n + 0.5) / 100000.0;
        values.push_back(half);
        values.push_back(-std::nextafter(half, 1.0));
        values.push_back(std::nextafter(half, 0.0));
    }
    return values;
}

// Points of awkward and random components, enough for several buffer loads, so that lines
// straddle the loads.
std::vector<UnitVector> mixed_vectors() {
    const std::vector<double> awkward = awkward_values();
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<UnitVector> vectors;
    for (std::size_t i = 0; i < 60000; ++i) {
        UnitVector v{unit(random), unit(random), unit(random)};
        if (i % 7 == 0) {
            v.x = awkward[i % awkward.size()];
        }
        if (i % 11 == 0) {
            v.z = awkward[(i / 11) % awkward.size()];
        }
        vectors.push_back(v);
    }
    return vectors;
}

// The document of `vectors` in one polygon, each number spelled by format_coordinate alone:
// a reference that no build of the writer's kernel takes part in.
std::string reference_document(const std::vector<UnitVector>& vectors) {
    std::string text = test::document_head + "<polygon>\r\n";
    for (const UnitVector& v : vectors) {
        text += "<point x=\"" + test::coordinate_text(v.x) + "\" y=\"" +
                test::coordinate_text(v.y) + "\" z=\"" + test::coordinate_text(v.z) + "\"/>\r\n";
    }
    return text + "</polygon>\r\n" + test::document_end;
}

// The document of one polygon whose point lines `write_lines` writes, into a sink.
template <class WriteLines>
std::string document_of_one_polygon(WriteLines write_lines) {
    test::StringSink sink;
    ShorelineXmlWriter writer;
    writer.begin_document(ByteSink(sink));
    writer.begin_polygon();
    write_lines(writer);
    writer.end_polygon();
    writer.end_document();
    EXPECT_EQ(writer.state(), ShorelineXmlWriter::State::closed);
    return sink.document;
}

void expect_same_document(const std::string& expected, const std::string& written) {
    ASSERT_EQ(written.size(), expected.size());
    const auto difference = std::mismatch(expected.begin(), expected.end(), written.begin());
    EXPECT_TRUE(difference.first == expected.end())
        << "differs at byte " << (difference.first - expected.begin());
}

// Point by point and in blocks of uneven sizes (below, at and beyond the writer's own block of
// 256), every line as format_coordinate spells it, awkward values and values outside the unit
// range included.
TEST(ShorelineXmlWriter, WritePointsWritesTheNumbersOfFormatCoordinate) {
    const std::vector<UnitVector> vectors = mixed_vectors();
    const std::string expected = reference_document(vectors);
    ASSERT_GT(expected.size(), 2 * ShorelineXmlWriter::buffer_size);
    expect_same_document(expected, document_of_one_polygon([&](ShorelineXmlWriter& writer) {
                             for (const UnitVector& v : vectors) {
                                 writer.write_point(v);
                             }
                         }));
    expect_same_document(expected, document_of_one_polygon([&](ShorelineXmlWriter& writer) {
                             const std::size_t sizes[] = {1, 255, 256, 257, 0, 3000, 17};
                             std::span<const UnitVector> rest(vectors);
                             for (std::size_t i = 0; !rest.empty(); ++i) {
                                 const std::size_t count =
                                     std::min(sizes[i % std::size(sizes)], rest.size());
                                 writer.write_points(rest.first(count));
                                 rest = rest.subspan(count);
                             }
                         }));
}

// A sink gets the bytes a file would, in whole buffer loads and the rest at the end; one that
// refuses a load fails the writer there, as a refused file write does, and so does one that
// throws.
TEST(ShorelineXmlWriter, ASinkGetsTheFilesBytesInBufferLoads) {
    const std::vector<UnitVector> vectors = mixed_vectors();
    const std::string expected = reference_document(vectors);
    std::vector<std::size_t> loads;
    std::string document;
    auto append = [&](std::string_view bytes) {
        loads.push_back(bytes.size());
        document += bytes;
        return true;
    };
    ShorelineXmlWriter writer;
    writer.begin_document(ByteSink(append));
    writer.begin_polygon();
    writer.write_points(vectors);
    writer.end_polygon();
    writer.end_document();
    EXPECT_EQ(document, expected);
    ASSERT_EQ(loads.size(), expected.size() / ShorelineXmlWriter::buffer_size + 1);
    for (std::size_t i = 0; i + 1 < loads.size(); ++i) {
        EXPECT_EQ(loads[i], ShorelineXmlWriter::buffer_size);
    }

    int calls = 0;
    auto refuse_second = [&calls](std::string_view) { return ++calls < 2; };
    auto throw_at_once = [](std::string_view) -> bool { throw std::runtime_error("full"); };
    for (const ByteSink sink : {ByteSink(refuse_second), ByteSink(throw_at_once), ByteSink()}) {
        calls = 0;
        ShorelineXmlWriter refused;
        refused.begin_document(sink);
        refused.begin_polygon();
        refused.write_points(vectors);
        EXPECT_EQ(refused.state(), State::failed);
        refused.end_document();
        EXPECT_EQ(refused.state(), State::failed);
        EXPECT_EQ(refused.system_error(), 0);
    }
    EXPECT_EQ(calls, 0);  // the last sink was the default one, which refuses without a call
}

// Every call out of order would make the document malformed, so each leaves the writer failed,
// with no error number of the system's, and a sink sees no end tag of a document that claims
// to be closed.
TEST(ShorelineXmlWriter, AnyCallOutOfOrderFailsTheWriter) {
    using Call = void (*)(ShorelineXmlWriter&, ByteSink);
    const Call begin = [](ShorelineXmlWriter& w, ByteSink sink) { w.begin_document(sink); };
    const Call polygon = [](ShorelineXmlWriter& w, ByteSink) { w.begin_polygon(); };
    const Call point = [](ShorelineXmlWriter& w, ByteSink) { w.write_point({1, 0, 0}); };
    const Call points = [](ShorelineXmlWriter& w, ByteSink) {
        const UnitVector v[] = {{1, 0, 0}};
        w.write_points(v);
    };
    const Call no_points = [](ShorelineXmlWriter& w, ByteSink) { w.write_points({}); };
    const Call end_polygon = [](ShorelineXmlWriter& w, ByteSink) { w.end_polygon(); };
    const Call end = [](ShorelineXmlWriter& w, ByteSink) { w.end_document(); };
    struct Case {
        const char* name;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"end_document on a writer never begun", {end}},
        {"a polygon on a writer never begun", {polygon}},
        {"a point before the document", {point}},
        {"a point outside a polygon", {begin, point, end}},
        {"points outside a polygon", {begin, points, end}},
        {"no points, but outside a polygon", {begin, no_points, end}},
        {"a polygon begun twice", {begin, polygon, polygon, end_polygon, end_polygon, end}},
        {"a polygon ended twice", {begin, polygon, end_polygon, end_polygon, end}},
        {"a polygon ended before it began", {begin, end_polygon, end}},
        {"the document ended inside a polygon", {begin, polygon, point, end}},
        {"the document begun twice", {begin, begin, end}},
        {"a polygon after the end", {begin, end, polygon}},
        {"the document ended twice", {begin, end, end}},
        {"begun again after the end", {begin, end, begin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StringSink sink;
        ShorelineXmlWriter writer;
        for (const Call call : c.calls) {
            call(writer, ByteSink(sink));
        }
        EXPECT_EQ(writer.state(), State::failed);
        EXPECT_EQ(writer.system_error(), 0);
        writer.end_document();  // and it stays failed, whatever follows
        EXPECT_EQ(writer.state(), State::failed);
    }
    // The same calls in order make a whole document.
    test::StringSink sink;
    ShorelineXmlWriter writer;
    for (const Call call : {begin, polygon, point, points, no_points, end_polygon, end}) {
        call(writer, ByteSink(sink));
    }
    EXPECT_EQ(writer.state(), State::closed);
    EXPECT_EQ(sink.document.substr(sink.document.size() - 16), test::document_end);
}

// Two writers of one file, as two threads converting to one path: the second cannot have the
// file's lock, fails at once with EWOULDBLOCK and changes nothing, and the first writes its
// document whole. Once the first has closed the file, a writer gets it again.
TEST(ShorelineXmlWriter, ASecondWriterOfOneFileFailsAndLeavesTheFirstsDocument) {
    const test::ScopedTempDir dir;
    const std::string path = test::path_text(dir / "coast.xml");
    ShorelineXmlWriter first;
    first.begin_document(path.c_str());
    first.begin_polygon();
    const std::vector<UnitVector> points(30000, UnitVector{1, 0, 0});  // more than a load
    first.write_points(points);
    const std::string written_so_far = test::read_file(dir / "coast.xml");
    ASSERT_EQ(written_so_far.size(), ShorelineXmlWriter::buffer_size);
    std::thread([&path] {
        ShorelineXmlWriter second;
        second.begin_document(path.c_str());
        EXPECT_EQ(second.state(), State::failed);
        EXPECT_EQ(second.system_error(), EWOULDBLOCK);
        second.begin_polygon();
        second.end_document();
    }).join();
    EXPECT_EQ(test::read_file(dir / "coast.xml"), written_so_far);
    first.end_polygon();
    first.end_document();
    EXPECT_EQ(first.state(), State::closed);
    EXPECT_EQ(test::read_file(dir / "coast.xml"),
              reference_document(std::vector<UnitVector>(points)));

    ShorelineXmlWriter again;
    again.begin_document(path.c_str());
    EXPECT_EQ(again.state(), State::writing);
    again.end_document();
    EXPECT_EQ(test::read_file(dir / "coast.xml"), test::document_head + test::document_end);
}

// The null device holds no document: any number of writers have it at once, as benchmarks and
// scripts that throw the output away run them.
TEST(ShorelineXmlWriter, WritersOfTheNullDeviceDoNotExcludeEachOther) {
#if defined(_WIN32)
    const char* null_device = "NUL";
#else
    const char* null_device = "/dev/null";
#endif
    ShorelineXmlWriter first;
    ShorelineXmlWriter second;
    first.begin_document(null_device);
    second.begin_document(null_device);
    EXPECT_EQ(first.state(), State::writing);
    EXPECT_EQ(second.state(), State::writing);
    second.end_document();
    first.end_document();
    EXPECT_EQ(first.state(), State::closed);
    EXPECT_EQ(second.state(), State::closed);
}

// A writer moves with its document: returned from a function, kept in a vector, assigned. The
// document goes on in the writer moved to, byte for byte as if it had not moved; the writer
// moved from is as a new one and may write a document of its own; a writer assigned to abandons
// its own unfinished document first (its sink got no whole buffer load, so nothing).
TEST(ShorelineXmlWriter, MovesWithItsDocumentAndLeavesAnUnopenedWriter) {
    const std::string one_point = test::document_head + "<polygon>\r\n" +
                                  "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n" +
                                  "</polygon>\r\n" + test::document_end;
    test::StringSink first_sink;
    test::StringSink second_sink;
    test::StringSink abandoned_sink;
    const auto begun = [](test::StringSink& sink) {
        ShorelineXmlWriter writer;
        writer.begin_document(ByteSink(sink));
        return writer;
    };

    ShorelineXmlWriter first = begun(first_sink);
    first.begin_polygon();
    std::vector<ShorelineXmlWriter> writers;
    writers.push_back(std::move(first));
    EXPECT_EQ(writers[0].state(), State::writing);
    writers[0].write_point({1, 0, 0});
    writers[0].end_polygon();

    // The writer moved from is unopened: it writes a document of its own.
    EXPECT_EQ(first.state(), State::unopened);  // NOLINT(bugprone-use-after-move)
    first.begin_document(ByteSink(second_sink));
    first.begin_polygon();
    first.write_points(std::vector<UnitVector>{{1, 0, 0}});
    first.end_polygon();
    first.end_document();
    EXPECT_EQ(first.state(), State::closed);
    EXPECT_EQ(second_sink.document, one_point);

    // Assigned to, a writer abandons its own document and goes on with the other's.
    ShorelineXmlWriter target = begun(abandoned_sink);
    target.begin_polygon();
    target = std::move(writers[0]);
    EXPECT_EQ(writers[0].state(), State::unopened);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(target.state(), State::writing);
    target.end_document();
    EXPECT_EQ(target.state(), State::closed);
    EXPECT_EQ(first_sink.document, one_point);
    EXPECT_EQ(abandoned_sink.document, "");
}

// Moved while it has a file open, the writer keeps the file and its lock: a second writer of
// the path still fails, and the document the moved writer ends is whole.
TEST(ShorelineXmlWriter, MovesWithItsFileAndItsLock) {
    const test::ScopedTempDir dir;
    const std::string path = test::path_text(dir / "out.xml");
    ShorelineXmlWriter writer;
    writer.begin_document(path.c_str());
    ShorelineXmlWriter moved(std::move(writer));
    ShorelineXmlWriter second;
    second.begin_document(path.c_str());
    EXPECT_TRUE(second.failed());
    EXPECT_EQ(second.system_error(), EWOULDBLOCK);
    writer.end_document();  // NOLINT(bugprone-use-after-move): unopened, so a call out of order
    EXPECT_TRUE(writer.failed());
    moved.end_document();
    EXPECT_EQ(moved.state(), State::closed);
    EXPECT_EQ(test::read_file(dir / "out.xml"), test::document_head + test::document_end);
}

}  // namespace
}  // namespace lurvo::detail
