// The library's convert_file and convert_to_sink against the built program: for the same inputs
// the same message, the same success, and the same bytes left in the output, whatever the
// outcome; several conversions at once in threads of one process; and the program's refusal of
// the standard input that it occupied itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lurvo/conversion.h"
#include "lurvo/document_writer.h"
#include "os/file_io.h"
#include "run_lurvo.h"
#include "test_support.h"

namespace lurvo {
namespace {

using test::Bytes;
using test::ShorelineBuilder;

// A shoreline file of `vertices` points in polygons of up to 3000, on the globe and anywhere in
// 32 bits, deterministic for a seed.
Bytes generated_shoreline(std::uint64_t seed, std::int32_t vertices) {
    std::mt19937_64 random(seed);
    ShorelineBuilder builder;
    for (std::int32_t id = 0, written = 0; written < vertices; ++id) {
        const auto count = std::min(static_cast<std::int32_t>(random() % 3000), vertices - written);
        builder.polygon(id, count, static_cast<std::int16_t>(random() % 2));
        for (std::int32_t i = 0; i < count; ++i) {
            builder.point(static_cast<std::int32_t>(random() % 540000001) - 180000000,
                          static_cast<std::int32_t>(random() % 180000001) - 90000000);
        }
        written += count;
    }
    return builder.bytes();
}

// What an outcome leaves: the message, success, and output.xml's bytes ("(absent)" when there
// is none, "(not a file)" when it is something else).
struct Outcome {
    std::string message;
    bool ok = false;
    std::string output;
};

std::string output_in(const std::filesystem::path& dir) {
    const std::filesystem::path output = dir / "output.xml";
    if (!std::filesystem::exists(output)) {
        return "(absent)";
    }
    if (!std::filesystem::is_regular_file(output)) {
        return "(not a file)";
    }
    return test::read_file(output);
}

struct ConversionCase {
    const char* name;
    // Prepares the directory and returns the input's path as both are given it.
    std::function<std::string(const std::filesystem::path&)> prepare;
};

// More than two buffer loads of document, cut inside the point list of its last polygon.
Bytes cut_after_two_loads() {
    Bytes bytes = generated_shoreline(11, 60000);
    ShorelineBuilder tail;
    tail.polygon(77, 5).point(0, 0).point(1, 1).raw({1, 2, 3});
    bytes.insert(bytes.end(), tail.bytes().begin(), tail.bytes().end());
    return bytes;
}

const ConversionCase conversion_cases[] = {
    {"success",
     [](const std::filesystem::path& dir) {
         test::write_file(dir / "output.xml",
                          std::string("old contents, longer than an empty document"));
         test::write_file(dir / "coast.b", generated_shoreline(3, 50000));
         return (dir / "coast.b").string();
     }},
    {"missing input",
     [](const std::filesystem::path& dir) {
         test::write_file(dir / "output.xml", std::string("old contents"));
         return (dir / "no such file.b").string();
     }},
    {"input is a directory",
     [](const std::filesystem::path& dir) {
         test::write_file(dir / "output.xml", std::string("old contents"));
         std::filesystem::create_directory(dir / "folder");
         return (dir / "folder").string();
     }},
    {"input is the output",
     [](const std::filesystem::path& dir) {
         test::write_file(dir / "output.xml", ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
         std::filesystem::create_symlink(dir / "output.xml", dir / "link.b");
         return (dir / "link.b").string();
     }},
    {"point list cut short",
     [](const std::filesystem::path& dir) {
         test::write_file(dir / "coast.b", cut_after_two_loads());
         return (dir / "coast.b").string();
     }},
    {"read error where a header is due",
     [](const std::filesystem::path&) {
         return std::string("/proc/self/mem");  // reading its first page fails with EIO
     }},
    {"output cannot be created",
     [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "output.xml");
         test::write_file(dir / "coast.b", generated_shoreline(4, 10));
         return (dir / "coast.b").string();
     }},
    {"output refuses the writes",
     [](const std::filesystem::path& dir) {
         std::filesystem::create_symlink("/dev/full", dir / "output.xml");
         test::write_file(dir / "coast.b", generated_shoreline(5, 100));
         return (dir / "coast.b").string();
     }},
};

TEST(LibraryConversion, ConvertFileEndsAsTheProgramDoesInEveryCase) {
    for (const ConversionCase& c : conversion_cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedTempDir program_dir;
        const test::ScopedTempDir library_dir;
        const std::string program_input = c.prepare(program_dir.path());
        const std::string library_input = c.prepare(library_dir.path());

        const test::RunResult run = test::run_lurvo(program_dir.path(), {program_input});
        ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1);
        const Outcome program{run.standard_error, run.exit_status == 0,
                              output_in(program_dir.path())};

        Outcome library;
        {
            const test::ScopedCurrentDirectory in_dir(library_dir.path());
            const ConversionResult result = convert_file(library_input.c_str(), "output.xml");
            library = {test::program_line(result.sentence()), result.ok(),
                       output_in(library_dir.path())};
            EXPECT_EQ(result.ok(), result.outcome() == lurvo::Outcome::converted);
            EXPECT_EQ(result.sentence().empty(), result.ok());
            // The bare sentence: the program alone adds its prefix and line feed.
            EXPECT_FALSE(result.sentence().starts_with("lurvo:"));
            EXPECT_EQ(result.sentence().find('\n'), std::string_view::npos);
        }
        // The messages name the input as given; the same path in both but for the directory.
        std::string expected_message = program.message;
        const std::size_t at = expected_message.find(program_dir.path().string());
        if (at != std::string::npos) {
            expected_message.replace(at, program_dir.path().string().size(),
                                     library_dir.path().string());
        }
        EXPECT_EQ(library.message, expected_message);
        EXPECT_EQ(library.ok, program.ok);
        EXPECT_TRUE(library.output == program.output)
            << "outputs differ: " << library.output.size() << " and " << program.output.size()
            << " bytes";
    }
}

// All or nothing, in every case the program meets: the complete document at the output, or
// the output exactly as it was before (also when it was missing), with the message that
// convert_file gives; and no temporary file left beside it either way.
TEST(LibraryConversion, ConvertFileAtomicallyLeavesTheOutputWholeOrAsItWas) {
    for (const ConversionCase& c : conversion_cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedTempDir plain_dir;
        const test::ScopedTempDir atomic_dir;
        const std::string plain_input = c.prepare(plain_dir.path());
        const std::string atomic_input = c.prepare(atomic_dir.path());
        const std::string before = output_in(atomic_dir.path());
        const std::vector<std::string> entries = test::directory_entries(atomic_dir.path());

        ConversionResult plain;
        {
            const test::ScopedCurrentDirectory in_dir(plain_dir.path());
            plain = convert_file(plain_input.c_str(), "output.xml");
        }
        const test::ScopedCurrentDirectory in_dir(atomic_dir.path());
        const ConversionResult atomic = convert_file_atomically(atomic_input.c_str(), "output.xml");
        EXPECT_EQ(atomic.outcome(), plain.outcome());
        std::string expected_message(plain.sentence());
        const std::size_t at = expected_message.find(plain_dir.path().string());
        if (at != std::string::npos) {
            expected_message.replace(at, plain_dir.path().string().size(),
                                     atomic_dir.path().string());
        }
        EXPECT_EQ(atomic.sentence(), expected_message);
        EXPECT_EQ(atomic.system_error(), plain.system_error());
        if (atomic.ok()) {
            EXPECT_TRUE(output_in(atomic_dir.path()) == output_in(plain_dir.path()));
        } else {
            EXPECT_TRUE(output_in(atomic_dir.path()) == before);
        }
        EXPECT_EQ(test::directory_entries(atomic_dir.path()), entries);
    }
}

// What the all-or-nothing conversion does with the output itself: a missing one is not created
// by a failure, a locked one is refused at once, a read-only one is refused as convert_file
// refuses it, a link is followed and stays a link, the null device is written as a device, and
// a new output gets the permissions a new file gets.
TEST(LibraryConversion, ConvertFileAtomicallyTreatsTheOutputAsConvertFileWould) {
    const test::ScopedTempDir dir;
    const std::string good = (dir / "good.b").string();
    const std::string cut = (dir / "cut.b").string();
    test::write_file(good, ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    test::write_file(cut, ShorelineBuilder().polygon(1, 2).point(0, 0).raw({1}).bytes());
    const std::string output = (dir / "out.xml").string();
    const std::string whole =
        test::document_head + "<polygon>\r\n" +
        "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n</polygon>\r\n" + test::document_end;

    EXPECT_EQ(convert_file_atomically(cut.c_str(), output.c_str()).outcome(),
              lurvo::Outcome::point_cut_short);
    EXPECT_FALSE(std::filesystem::exists(output));

    const mode_t old_mask = ::umask(027);
    EXPECT_TRUE(convert_file_atomically(good.c_str(), output.c_str()).ok());
    ::umask(old_mask);
    EXPECT_EQ(test::read_file(output), whole);
    EXPECT_EQ(std::filesystem::status(output).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);

    test::write_file(output, std::string("held"));
    const detail::os::NativeFile holder = detail::os::open_existing_for_writing(output.c_str());
    ASSERT_TRUE(detail::os::lock_for_writing(holder));
    const ConversionResult locked = convert_file_atomically(good.c_str(), output.c_str());
    detail::os::close_file(holder);
    EXPECT_EQ(locked.outcome(), lurvo::Outcome::write_failed);
    EXPECT_EQ(locked.system_error(), EWOULDBLOCK);
    EXPECT_EQ(test::read_file(output), "held");

    std::filesystem::permissions(output, std::filesystem::perms::owner_read);
    if (::geteuid() != 0) {  // root writes a read-only file all the same, as convert_file does
        EXPECT_EQ(convert_file_atomically(good.c_str(), output.c_str()).system_error(), EACCES);
        EXPECT_EQ(test::read_file(output), "held");
    }
    std::filesystem::permissions(output, std::filesystem::perms::owner_all);

    const std::string link = (dir / "link.xml").string();
    std::filesystem::create_symlink(output, link);
    EXPECT_TRUE(convert_file_atomically(good.c_str(), link.c_str()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::read_file(output), whole);

    const std::string null_link = (dir / "null.xml").string();
    std::filesystem::create_symlink("/dev/null", null_link);
    EXPECT_TRUE(convert_file_atomically(good.c_str(), null_link.c_str()).ok());
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(test::directory_entries(dir.path()),
              (std::vector<std::string>{"cut.b", "good.b", "link.xml", "null.xml", "out.xml"}));
}

// What a conversion converted, in every outcome: the polygons begun, the points written, and
// the bytes after the last whole record that it dropped.
TEST(LibraryConversion, ResultsCountPolygonsPointsAndTrailingBytes) {
    const Bytes three = ShorelineBuilder()
                            .polygon(1, 2)
                            .point(0, 0)
                            .point(1, 1)
                            .polygon(2, 0)
                            .polygon(3, 1)
                            .point(2, 2)
                            .bytes();
    struct Case {
        const char* name;
        Bytes tail;
        lurvo::Outcome outcome;
        std::uint64_t polygons;
        std::uint64_t points;
        std::uint32_t trailing;
    };
    const Case cases[] = {
        {"whole", {}, lurvo::Outcome::converted, 3, 3, 0},
        {"one byte of a header", {9}, lurvo::Outcome::converted, 3, 3, 1},
        {"35 bytes of a header", Bytes(35, 9), lurvo::Outcome::converted, 3, 3, 35},
        {"a header and half a point", ShorelineBuilder().polygon(4, 1).raw({1, 2, 3, 4}).bytes(),
         lurvo::Outcome::point_cut_short, 4, 3, 4},
    };
    const test::ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input = three;
        input.insert(input.end(), c.tail.begin(), c.tail.end());
        test::write_file(dir / "coast.b", input);
        test::StringSink sink;
        const ConversionResult result =
            convert_to_sink((dir / "coast.b").string().c_str(), ByteSink(sink));
        EXPECT_EQ(result.outcome(), c.outcome);
        EXPECT_EQ(result.polygon_count(), c.polygons);
        EXPECT_EQ(result.point_count(), c.points);
        EXPECT_EQ(result.trailing_bytes(), c.trailing);
    }
    test::write_file(dir / "large.b", generated_shoreline(12, 300000));
    const ConversionResult large =
        convert_file((dir / "large.b").string().c_str(), (dir / "large.xml").string().c_str());
    const std::string document = test::read_file(dir / "large.xml");
    std::uint64_t polygons = 0;
    for (std::size_t at = document.find("<polygon>"); at != std::string::npos;
         at = document.find("<polygon>", at + 1)) {
        ++polygons;
    }
    EXPECT_EQ(large.point_count(), 300000U);
    EXPECT_EQ(large.polygon_count(), polygons);
}

// The outcomes carry what a caller needs beyond the message: the error number of a failed
// open, read or write, and where a point list was cut.
TEST(LibraryConversion, ResultsCarryTheErrorNumberAndThePlaceOfACut) {
    const test::ScopedTempDir dir;
    std::filesystem::create_directory(dir / "folder");
    test::write_file(dir / "cut.b", ShorelineBuilder().polygon(-7, 5).point(0, 0).raw({9}).bytes());
    const std::string output = (dir / "out.xml").string();
    struct Expected {
        std::string input;
        std::string output;
        lurvo::Outcome outcome;
        int system_error;
    };
    const Expected cases[] = {
        {(dir / "missing.b").string(), output, lurvo::Outcome::input_not_found, ENOENT},
        {(dir / "folder").string(), output, lurvo::Outcome::input_not_found, EISDIR},
        {"/proc/self/mem", output, lurvo::Outcome::header_read_error, EIO},
        {(dir / "cut.b").string(), output, lurvo::Outcome::point_cut_short, 0},
        {(dir / "cut.b").string(), (dir / "no such folder" / "out.xml").string(),
         lurvo::Outcome::write_failed, ENOENT},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        const ConversionResult result = convert_file(c.input.c_str(), c.output.c_str());
        EXPECT_EQ(result.outcome(), c.outcome);
        EXPECT_EQ(result.system_error(), c.system_error);
    }
    const ConversionResult cut = convert_file((dir / "cut.b").c_str(), output.c_str());
    EXPECT_EQ(cut.polygon_id(), -7);
    EXPECT_EQ(cut.point_index(), 1);
    EXPECT_EQ(test::program_line(cut.sentence()),
              test::point_read_error_message((dir / "cut.b").string(), -7, 1));
    const ConversionResult unwritable =
        convert_file((dir / "cut.b").c_str(), (dir / "folder").c_str());
    EXPECT_EQ(unwritable.sentence(), "Could not write file " + (dir / "folder").string() + ".");
}

// Eight conversions at once, each in a thread of its own, into files and into sinks: every
// document is the program's, byte for byte.
TEST(LibraryConversion, ConversionsInSeveralThreadsAtOnceGiveTheProgramsDocuments) {
    constexpr std::size_t count = 8;
    const test::ScopedTempDir dir;
    std::vector<std::string> expected(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::filesystem::path work = dir / ("program" + std::to_string(i));
        std::filesystem::create_directory(work);
        test::write_file(
            dir / ("coast" + std::to_string(i) + ".b"),
            generated_shoreline(100 + i, static_cast<std::int32_t>(200000 + 5000 * i)));
        const test::RunResult run =
            test::run_lurvo(work, {(dir / ("coast" + std::to_string(i) + ".b")).string()});
        ASSERT_EQ(run.exit_status, 0);
        expected[i] = test::read_file(work / "output.xml");
    }
    std::vector<ConversionResult> to_files(count);
    std::vector<ConversionResult> to_sinks(count);
    std::vector<std::string> sunk(count);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            const std::string input = (dir / ("coast" + std::to_string(i) + ".b")).string();
            const std::string output = (dir / ("library" + std::to_string(i) + ".xml")).string();
            to_files[i] = convert_file(input.c_str(), output.c_str());
            auto append = [&sunk, i](std::string_view bytes) {
                sunk[i] += bytes;
                return true;
            };
            to_sinks[i] = convert_to_sink(input.c_str(), ByteSink(append));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(to_files[i].ok()) << to_files[i].sentence();
        EXPECT_TRUE(to_sinks[i].ok()) << to_sinks[i].sentence();
        EXPECT_TRUE(test::read_file(dir / ("library" + std::to_string(i) + ".xml")) == expected[i]);
        EXPECT_TRUE(sunk[i] == expected[i]);
    }
}

// A sink that refuses a load ends the conversion as a refused write does, naming the output as
// the caller calls it.
TEST(LibraryConversion, ASinkThatRefusesIsAWriteFailure) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "coast.b", generated_shoreline(9, 100000));
    int loads = 0;
    auto refuse_second = [&loads](std::string_view) { return ++loads < 2; };
    const ConversionResult result =
        convert_to_sink((dir / "coast.b").c_str(), ByteSink(refuse_second), "the upload");
    EXPECT_EQ(result.outcome(), lurvo::Outcome::write_failed);
    EXPECT_EQ(result.sentence(), "Could not write file the upload.");
    EXPECT_EQ(loads, 2);
}

// With standard input closed, lurvo occupies descriptor 0 itself; /dev/stdin then names that
// placeholder, not data of the caller's, and is refused as a file that cannot be found. With
// standard input open (here the null device) the same argument converts it.
TEST(ProgramInput, TheStandardInputThatLurvoOccupiedIsNoInput) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "output.xml", std::string("old contents"));
    for (const std::string& path : {std::string("/dev/stdin"), std::string("/proc/self/fd/0")}) {
        SCOPED_TRACE(path);
        test::RunFaults closed_input;
        closed_input.closed_descriptors = {0};
        const test::RunResult refused = test::run_lurvo(dir.path(), {path}, closed_input);
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_EQ(refused.standard_error, test::missing_file_message(path));
        EXPECT_EQ(test::read_file(dir / "output.xml"), "old contents");
    }
    const test::RunResult converted = test::run_lurvo(dir.path(), {"/dev/stdin"});
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(test::read_file(dir / "output.xml"), test::document_head + test::document_end);
}

}  // namespace
}  // namespace lurvo
