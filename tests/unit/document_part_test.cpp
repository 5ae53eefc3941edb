// A document made in parts (document_part.h): files cut at the boundaries that
// find_polygon_boundaries finds, each stretch converted apart from a file of its own, the parts
// put end to end against the whole file's conversion, byte for byte; the failures of a part
// (a cut point list, a read error, a file not found, a refused write) against the whole's at
// the same place; and the boundaries against a model of the format, at every byte of small
// files.
#include "lurvo/document_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "lurvo/conversion.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/shoreline_records.h"
#include "test_support.h"
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
#include "read_fault_shim.h"
#endif

namespace lurvo {
namespace {

using test::Bytes;
using test::ShorelineBuilder;

auto fields(const ReadingEnd& end) {
    return std::tuple(static_cast<int>(end.outcome), end.system_error, end.polygon_id,
                      end.point_index, end.trailing_bytes, end.polygon_count, end.point_count);
}

// The polygon boundaries of `bytes` by the format's layout alone: 0 and the end of every whole
// polygon.
std::vector<std::uint64_t> model_boundaries(const Bytes& bytes) {
    std::vector<std::uint64_t> boundaries{0};
    std::uint64_t at = 0;
    while (bytes.size() - at >= polygon_header_size) {
        const std::int32_t count = decode_be32(bytes.data() + at + 4);
        const std::uint64_t end =
            at + polygon_header_size +
            shore_point_size * static_cast<std::uint64_t>(std::max<std::int32_t>(count, 0));
        if (end > bytes.size()) {
            break;
        }
        boundaries.push_back(end);
        at = end;
    }
    return boundaries;
}

struct Converted {
    ConversionResult result;
    std::string document;
};

Converted convert_whole(const std::filesystem::path& file) {
    Converted converted;
    test::StringSink sink;
    converted.result = convert_to_sink(test::path_text(file).c_str(), ByteSink(sink));
    converted.document = std::move(sink.document);
    return converted;
}

Converted convert_part(const std::filesystem::path& file, DocumentPart part) {
    Converted converted;
    test::StringSink sink;
    converted.result = convert_part_to_sink(test::path_text(file).c_str(), part, ByteSink(sink));
    converted.document = std::move(sink.document);
    return converted;
}

// `bytes` cut at `cuts` (ascending, each within the file), each stretch written to a file of
// its own in `dir` and converted as the part it is.
std::vector<Converted> convert_in_parts(const Bytes& bytes, const std::vector<std::uint64_t>& cuts,
                                        const test::ScopedTempDir& dir) {
    std::vector<std::uint64_t> edges{0};
    edges.insert(edges.end(), cuts.begin(), cuts.end());
    edges.push_back(bytes.size());
    std::vector<Converted> parts;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const auto file = dir / ("part" + std::to_string(i) + ".b");
        test::write_file(file, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(edges[i]),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(edges[i + 1])));
        parts.push_back(convert_part(file, {i == 0, i + 2 == edges.size()}));
    }
    return parts;
}

// Holds the parts of `bytes` cut at `cuts` to the whole's conversion of `whole`: the bytes end
// to end, the counts summed, the trailing bytes the last part's.
void expect_parts_make_the_whole(const Bytes& bytes, const std::vector<std::uint64_t>& cuts,
                                 const Converted& whole, const test::ScopedTempDir& dir) {
    const std::vector<Converted> parts = convert_in_parts(bytes, cuts, dir);
    std::string document;
    std::uint64_t polygons = 0;
    std::uint64_t points = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(parts[i].result.ok()) << "part " << i << ": " << parts[i].result.sentence();
        EXPECT_EQ(parts[i].result.trailing_bytes(),
                  i + 1 == parts.size() ? whole.result.trailing_bytes() : 0U)
            << "part " << i;
        document += parts[i].document;
        polygons += parts[i].result.polygon_count();
        points += parts[i].result.point_count();
    }
    EXPECT_TRUE(document == whole.document) << "the parts' bytes differ from the whole's";
    EXPECT_EQ(polygons, whole.result.polygon_count());
    EXPECT_EQ(points, whole.result.point_count());
}

// Polygons with the wrap flag whose longitudes lie between the two east limits, so that a
// polygon converted under the wrong limit shows in its digits: 270 degrees east has x about
// -1.8e-16 ("-0.00000") unwrapped, as the first polygon converts it, and about 6.1e-17
// ("0.00000") wrapped to 90 degrees west, as every later one does; a polygon without points and
// one with a negative count among them.
ShorelineBuilder& wrapping_polygons(ShorelineBuilder& builder) {
    builder.polygon(10, 3, 1).point(270000000, 10).point(260000000, -20).point(275000000, 30);
    builder.polygon(11, 0, 1);
    builder.polygon(12, 2, 1).point(270000000, 40).point(269999999, 50);
    builder.polygon(13, -4, 0);
    builder.polygon(14, 1, 0).point(-1, -1);
    builder.polygon(15, 2, 1).point(270000000, 0).point(179000000, 1);
    return builder;
}

Bytes file_bytes(const std::filesystem::path& path) {
    const std::string text = test::read_file(path);
    return Bytes(text.begin(), text.end());
}

TEST(DocumentPart, PartsOfEverySplitAtPolygonBoundariesMakeTheWholeDocument) {
    ShorelineBuilder small;
    wrapping_polygons(small);
    ShorelineBuilder trailing;
    wrapping_polygons(trailing).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // A polygon of more than a writer's load on either side of small ones, so that the parts'
    // loads fall elsewhere than the whole's.
    ShorelineBuilder large;
    large.polygon(1, 2, 1).point(250000000, 0).point(3, 4);
    large.polygon(2, 70000, 1).repeated_point(70000, 199999999, 45000000);
    large.polygon(3, 1, 1).point(190000000, 5);
    large.polygon(4, 30000, 0).repeated_point(30000, 1234567, -7654321);
    const struct {
        const char* name;
        Bytes bytes;
        bool every_subset;  // every set of cuts, not only each cut alone and all of them
    } files[] = {
        {"polygons between the east limits", small.bytes(), true},
        {"the same, then part of a header", trailing.bytes(), true},
        {"large polygons among small ones", large.bytes(), false},
        {"an empty file", {}, false},
        {"the sample", file_bytes(std::filesystem::path(LURVO_SOURCE_DIR) / "data/land-110m.b"),
         false},
        {"generated islands",
         file_bytes(std::filesystem::path(LURVO_SOURCE_DIR) / "data/synthetic_islands.b"), false},
    };
    const test::ScopedTempDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        test::write_file(dir / "whole.b", file.bytes);
        const Converted whole = convert_whole(dir / "whole.b");
        ASSERT_TRUE(whole.result.ok()) << whole.result.sentence();
        // Cuts at the boundaries above 0 (a cut at 0 would hand the first polygon to a part
        // that does not begin the document): at the end of the data the last part is empty, or
        // holds no more than the bytes after the last whole polygon.
        std::vector<std::uint64_t> all = model_boundaries(file.bytes);
        all.erase(all.begin());
        std::vector<std::vector<std::uint64_t>> splits{{}, all};
        for (const std::uint64_t cut : all) {
            splits.push_back({cut});
        }
        if (file.every_subset) {
            ASSERT_LE(all.size(), 12U);
            for (std::uint32_t set = 0; set < (1U << all.size()); ++set) {
                std::vector<std::uint64_t> cuts;
                for (std::size_t i = 0; i < all.size(); ++i) {
                    if ((set >> i) & 1U) {
                        cuts.push_back(all[i]);
                    }
                }
                splits.push_back(cuts);
            }
        }
        for (const auto& cuts : splits) {
            SCOPED_TRACE(::testing::PrintToString(cuts));
            expect_parts_make_the_whole(file.bytes, cuts, whole, dir);
        }
    }
}

TEST(DocumentPart, BoundariesAreTheGreatestAtOrBelowEachOffset) {
    ShorelineBuilder cut;
    wrapping_polygons(cut).polygon(16, 5, 0).point(1, 1).point(2, 2).raw({9, 9, 9});
    ShorelineBuilder trailing;
    wrapping_polygons(trailing).raw({1, 2, 3});
    // A header that announces two billion points, as a damaged file's may: every offset here
    // lies inside that polygon, so the walk stops before its points.
    ShorelineBuilder noise;
    noise.polygon(1, 1).point(0, 0).polygon(2, INT32_MAX).raw({7, 7, 7, 7, 7, 7, 7, 7, 7});
    const struct {
        const char* name;
        Bytes bytes;
        Outcome outcome;  // of the walk, which reads no further than the offsets need
    } files[] = {
        {"whole polygons, then part of a header", trailing.bytes(), Outcome::converted},
        {"a point list cut short", cut.bytes(), Outcome::point_cut_short},
        {"a header announcing more points than the file holds", noise.bytes(), Outcome::converted},
        {"an empty file", {}, Outcome::converted},
    };
    const test::ScopedTempDir dir;
    const std::string path = test::path_text(dir / "in.b");
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        test::write_file(dir / "in.b", file.bytes);
        const std::vector<std::uint64_t> model = model_boundaries(file.bytes);
        // Every byte offset and a few beyond the end, in one walk and one at a time.
        std::vector<std::uint64_t> offsets;
        std::vector<std::uint64_t> expected;
        for (std::uint64_t offset = 0; offset < file.bytes.size() + 40; ++offset) {
            offsets.push_back(offset);
            expected.push_back(*std::prev(std::upper_bound(model.begin(), model.end(), offset)));
        }
        std::vector<std::uint64_t> found(offsets.size(), 99);
        EXPECT_EQ(find_polygon_boundaries(path.c_str(), offsets, found).outcome, file.outcome);
        EXPECT_EQ(found, expected);
        for (std::size_t i = 0; i < offsets.size(); i += 7) {
            std::uint64_t one = 99;
            find_polygon_boundaries(path.c_str(), std::span(&offsets[i], 1), std::span(&one, 1));
            EXPECT_EQ(one, expected[i]) << offsets[i];
        }
    }

    const Bytes bytes = trailing.bytes();
    test::write_file(dir / "in.b", bytes);
    // The walk reads only as far as its offsets need: to the polygon that holds the offset.
    const std::uint64_t early = 40;
    std::uint64_t boundary = 99;
    const ReadingEnd stopped =
        find_polygon_boundaries(path.c_str(), std::span(&early, 1), std::span(&boundary, 1));
    EXPECT_EQ(boundary, 0U);
    EXPECT_EQ(fields(stopped), fields(ReadingEnd{Outcome::converted, 0, 0, 0, 0, 1, 0}));
    // An offset below its predecessor answers as that one; more boundaries than offsets leave
    // the rest untouched.
    const std::uint64_t unordered[] = {200, 10, 500};
    std::vector<std::uint64_t> answers(4, 99);
    find_polygon_boundaries(path.c_str(), unordered, answers);
    const std::vector<std::uint64_t> model = model_boundaries(bytes);
    const std::uint64_t at_200 = *std::prev(std::upper_bound(model.begin(), model.end(), 200));
    EXPECT_EQ(answers, (std::vector<std::uint64_t>{at_200, at_200, model.back(), 99}));
    // A file that cannot be opened: every boundary 0.
    std::vector<std::uint64_t> none(3, 99);
    const std::string missing = test::path_text(dir / "missing.b");
    EXPECT_EQ(find_polygon_boundaries(missing.c_str(), unordered, none).outcome,
              Outcome::input_not_found);
    EXPECT_EQ(none, (std::vector<std::uint64_t>{0, 0, 0}));
}

// A cut point list, and a read error, in a part that is not the last: the whole file's outcome,
// its polygon and point, and its sentence once named as the whole; a part after it converts
// what it holds, but the parts' failure is the first one's.
TEST(DocumentPart, FailuresInAMiddlePartAreTheWholeFilesAtThatPlace) {
    ShorelineBuilder builder;
    wrapping_polygons(builder).polygon(16, 5, 0).point(1, 1).point(2, 2).point(3, 3);
    const Bytes whole_file = builder.bytes();
    const std::vector<std::uint64_t> boundaries = model_boundaries(whole_file);
    const std::uint64_t last_start = boundaries.back();
    const test::ScopedTempDir dir;
    const std::string whole_path = test::path_text(dir / "coast.b");
    // Cut inside the last polygon's header, its first point, its third.
    for (const std::uint64_t cut_at :
         {last_start + 20, last_start + 36 + 3, last_start + 36 + 20}) {
        SCOPED_TRACE(cut_at);
        const Bytes cut(whole_file.begin(),
                        whole_file.begin() + static_cast<std::ptrdiff_t>(cut_at));
        test::write_file(dir / "coast.b", cut);
        const Converted whole = convert_whole(dir / "coast.b");
        for (const std::uint64_t split : {boundaries[1], boundaries[3], last_start}) {
            const std::vector<Converted> parts = convert_in_parts(cut, {split}, dir);
            // The second part as a middle one too: no end tag changes how it fails.
            const Converted middle = convert_part(dir / "part1.b", {false, false});
            for (const Converted* part : {&parts[1], &middle}) {
                EXPECT_EQ(part->result.outcome(), whole.result.outcome());
                EXPECT_EQ(part->result.polygon_id(), whole.result.polygon_id());
                EXPECT_EQ(part->result.point_index(), whole.result.point_index());
                EXPECT_EQ(part->result.trailing_bytes(), whole.result.trailing_bytes());
                EXPECT_EQ(ConversionResult(part->result.end(), whole_path).sentence(),
                          whole.result.sentence());
            }
            EXPECT_TRUE(parts[0].result.ok());
            EXPECT_EQ(parts[0].result.polygon_count() + parts[1].result.polygon_count(),
                      whole.result.polygon_count());
            EXPECT_EQ(parts[0].result.point_count() + parts[1].result.point_count(),
                      whole.result.point_count());
        }
    }

#if defined(LURVO_READ_FAULTS_IN_PROCESS)
    // A read error: the whole file's reads fail past byte `fault`, a part's past the same byte
    // of the whole file.
    test::write_file(dir / "coast.b", whole_file);
    for (const std::uint64_t fault : {boundaries[2] + 3, last_start, last_start + 36 + 8}) {
        SCOPED_TRACE(fault);
        lurvo_test_fail_reads(whole_path.c_str(), static_cast<std::size_t>(fault));
        const Converted whole = convert_whole(dir / "coast.b");
        lurvo_test_fail_reads(nullptr, 0);
        ASSERT_FALSE(whole.result.ok());
        EXPECT_EQ(whole.result.system_error(), EIO);
        const std::uint64_t split = boundaries[1];
        convert_in_parts(whole_file, {split, last_start}, dir);
        const bool in_middle = fault < last_start;
        const auto failing = dir / (in_middle ? "part1.b" : "part2.b");
        const std::string failing_path = test::path_text(failing);
        lurvo_test_fail_reads(failing_path.c_str(),
                              static_cast<std::size_t>(fault - (in_middle ? split : last_start)));
        const Converted part = convert_part(failing, {false, !in_middle});
        lurvo_test_fail_reads(nullptr, 0);
        EXPECT_EQ(
            fields(part.result.end()),
            std::tuple(static_cast<int>(whole.result.outcome()), EIO, whole.result.polygon_id(),
                       whole.result.point_index(), whole.result.trailing_bytes(),
                       part.result.polygon_count(), part.result.point_count()));
        EXPECT_EQ(ConversionResult(part.result.end(), whole_path).sentence(),
                  whole.result.sentence());
    }
#endif
}

TEST(DocumentPart, AMissingFileAndARefusedWriteFailAsTheWholeConversionFails) {
    const test::ScopedTempDir dir;
    const std::string missing = test::path_text(dir / "missing.b");
    const ConversionResult not_found =
        convert_part_to_sink(missing.c_str(), {false, true}, ByteSink(), "out.xml");
    EXPECT_EQ(not_found.outcome(), Outcome::input_not_found);
    EXPECT_EQ(not_found.sentence(), "Could not find file " + missing + ".");

    ShorelineBuilder builder;
    wrapping_polygons(builder);
    test::write_file(dir / "in.b", builder.bytes());
    const std::string input = test::path_text(dir / "in.b");
    int calls = 0;
    auto refuse = [&calls](std::string_view) {
        ++calls;
        return false;
    };
    for (const DocumentPart part : {DocumentPart{true, false}, DocumentPart{false, true}}) {
        const ConversionResult refused =
            convert_part_to_sink(input.c_str(), part, ByteSink(refuse), "out.xml");
        EXPECT_EQ(refused.outcome(), Outcome::write_failed);
        EXPECT_EQ(refused.sentence(), "Could not write file out.xml.");
    }
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace lurvo
