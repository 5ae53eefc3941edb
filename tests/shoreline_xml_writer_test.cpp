/*
 * Drives the XML writer through its states and compares output.xml with exact bytes and sizes.
 * begin_document opens the file and moves the state from unopened to writing, or to failed; text
 * then collects in a buffer that goes out in whole loads, and end_document writes the rest and
 * closes. Failure is lasting: later calls are still allowed, and end_document does not turn it
 * into closed. The file name is relative, so each test first enters a temporary directory of its
 * own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"
#include "xml_out/shoreline_xml_writer.h"

namespace lurvo {
namespace {

using State = ShorelineXmlWriter::State;

TEST(ShorelineXmlWriter, WritesTheWorkedExampleByteForByte) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer;
    EXPECT_EQ(writer.state(), State::unopened);
    EXPECT_FALSE(std::filesystem::exists(dir / "output.xml"));  // construction touches nothing
    writer.begin_document();
    EXPECT_EQ(writer.state(), State::writing);
    writer.begin_polygon();
    writer.write_point({1, 0, 0});
    writer.write_point({0.5, -0.5, -0.70710678118654757});
    // A tiny negative value keeps its sign when it rounds to zero, so z is expected as -0.00000
    // while x gives 0.00000.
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
    // 62 bytes of head, 164 for the first polygon with lines of 46, 48 and 47 bytes (one more for
    // each minus sign), 23 for the empty polygon and 16 for the end tag.
    EXPECT_EQ(written.size(), 265U);
}

TEST(ShorelineXmlWriter, HandsOverOnlyWholeBufferLoadsBeforeTheEnd) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer;
    writer.begin_document();
    writer.begin_polygon();
    // 46 bytes a line: enough lines for two whole loads and a part.
    const std::size_t line_size = 46;
    // With the head and the polygon tag, the text runs 4628 to 4673 bytes past two loads. The
    // exact size expected below therefore holds only while buffer_size is larger than that excess.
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
    // 11 and 12 are the polygon's opening and closing lines with their line breaks; 16 is the
    // final end tag, which has none.
    EXPECT_EQ(whole.size(), test::document_head.size() + 11 + lines * line_size + 12 + 16);
    EXPECT_EQ(whole.substr(whole.size() - 30), "\r\n</polygon>\r\n</shorelinedata>");
}

TEST(ShorelineXmlWriter, FailsWithoutTouchingAnythingWhenTheOpenFails) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    // A directory of that name cannot be opened for writing, so begin_document fails even for a
    // user with full rights.
    std::filesystem::create_directory(dir / "output.xml");
    ShorelineXmlWriter writer;
    writer.begin_document();
    EXPECT_EQ(writer.state(), State::failed);
    writer.begin_polygon();
    writer.write_point({1, 0, 0});
    writer.end_document();
    EXPECT_EQ(writer.state(), State::failed);
    EXPECT_TRUE(writer.failed());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "output.xml"));
}

TEST(ShorelineXmlWriter, FailsWhenTheDeviceRefusesAWrite) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    std::filesystem::create_symlink("/dev/full", dir / "output.xml");
    ShorelineXmlWriter writer;
    writer.begin_document();
    EXPECT_EQ(writer.state(), State::writing);  // the device opens; it is the write that fails
    // One line more than fits in a load, so the buffer has to be written out before end_document.
    // Calls made after the failure must leave the state as it is.
    for (std::size_t i = 0; i < ShorelineXmlWriter::buffer_size / 46 + 1; ++i) {
        writer.write_point({1, 0, 0});
    }
    EXPECT_EQ(writer.state(), State::failed);
    writer.end_document();
    EXPECT_TRUE(writer.failed());
}

}  // namespace
}  // namespace lurvo
