// convert_file_atomically on every platform the unit tests run on (Windows under Wine too):
// the output replaced by the whole document or left exactly as it was, a missing one not
// created by a failure, a locked one refused, and no temporary file left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "lurvo/conversion.h"
#include "lurvo/document_writer.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

TEST(AtomicConversion, ReplacesTheOutputWholeOrLeavesItAsItWas) {
    const test::ScopedTempDir dir;
    const std::string good = test::path_text(dir / "good.b");
    const std::string cut = test::path_text(dir / "cut.b");
    const std::string output = test::path_text(dir / "out.xml");
    test::write_file(dir / "good.b", test::ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    test::write_file(dir / "cut.b",
                     test::ShorelineBuilder().polygon(7, 3).point(0, 0).raw({1, 2}).bytes());
    const std::string whole = test::document_head + "<polygon>\r\n" +
                              "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n" +
                              "</polygon>\r\n" + test::document_end;
    const std::vector<std::string> inputs_only{"cut.b", "good.b"};
    const std::vector<std::string> with_output{"cut.b", "good.b", "out.xml"};

    // A failure does not create a missing output.
    const ConversionResult failed = convert_file_atomically(cut.c_str(), output.c_str());
    EXPECT_EQ(failed.outcome(), Outcome::point_cut_short);
    EXPECT_EQ(test::program_line(failed.sentence()), test::point_read_error_message(cut, 7, 1));
    EXPECT_EQ(test::directory_entries(dir.path()), inputs_only);

    // Success replaces a longer old output whole; a later failure leaves it as it is.
    test::write_file(dir / "out.xml", std::string(5000, 'o'));
    EXPECT_TRUE(convert_file_atomically(good.c_str(), output.c_str()).ok());
    EXPECT_EQ(test::read_file(dir / "out.xml"), whole);
    EXPECT_EQ(convert_file_atomically(cut.c_str(), output.c_str()).outcome(),
              Outcome::point_cut_short);
    EXPECT_EQ(test::read_file(dir / "out.xml"), whole);
    EXPECT_EQ(test::directory_entries(dir.path()), with_output);

    // A writer at the output keeps it: the conversion fails at once and changes nothing.
    ShorelineXmlWriter writer;
    writer.begin_document(output.c_str());
    ASSERT_EQ(writer.state(), ShorelineXmlWriter::State::writing);
    const ConversionResult locked = convert_file_atomically(good.c_str(), output.c_str());
    EXPECT_EQ(locked.outcome(), Outcome::write_failed);
    EXPECT_EQ(locked.system_error(), EWOULDBLOCK);
    EXPECT_EQ(locked.sentence(), "Could not write file " + output + ".");
    writer.end_document();
    EXPECT_EQ(test::read_file(dir / "out.xml"), test::document_head + test::document_end);
    EXPECT_EQ(test::directory_entries(dir.path()), with_output);
}

}  // namespace
}  // namespace lurvo::detail
