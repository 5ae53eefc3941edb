// A program of its own that uses the lurvo library as any other program would: through
// <lurvo/lurvo.h> and the public names alone, built against an installed library or lurvo's
// source tree (CMakeLists.txt here), or with pkg-config.
//
//   lurvo_consumer THREADS WORK_DIR INPUT EXPECTED [INPUT EXPECTED]...
//
// For each pair, the document that the lurvo program wrote for INPUT is EXPECTED, and every
// document made here must equal it byte for byte: convert_file into a file; convert_to_sink
// into a std::string; the reader, the geometry and the writer record by record into a
// std::string; and THREADS threads at once, each converting into a file and into a string of
// its own. Beside these, the library must be the version of its headers and report a missing
// input as the program does. Exit status 0 when everything holds, 1 otherwise (each difference
// printed), 2 on a wrong command line.
#include <lurvo/lurvo.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// What one way of converting made, or why it made nothing.
struct Made {
    bool ok = false;
    std::string document;
    std::string error;
};

Made convert_into_file(const std::string& input, const std::string& output) {
    const lurvo::ConversionResult result = lurvo::convert_file(input.c_str(), output.c_str());
    if (!result.ok()) {
        return {false, {}, std::string(result.sentence())};
    }
    std::optional<std::string> document = read_file(output);
    if (!document) {
        return {false, {}, "cannot read " + output};
    }
    std::remove(output.c_str());
    return {true, std::move(*document), {}};
}

Made convert_into_string(const std::string& input) {
    std::string document;
    auto append = [&document](std::string_view bytes) {
        document += bytes;
        return true;
    };
    const lurvo::ConversionResult result =
        lurvo::convert_to_sink(input.c_str(), lurvo::ByteSink(append));
    if (!result.ok()) {
        return {false, {}, std::string(result.sentence())};
    }
    return {true, std::move(document), {}};
}

// The conversion put together from the library's parts, as a program that wants the records
// on their way would write it: every polygon's points decoded, turned into unit vectors under
// the east limit of its place in the file, and written as one block.
Made convert_record_by_record(const std::string& input) {
    lurvo::ShorelineReader reader;
    if (!reader.open(input.c_str())) {
        return {false, {}, "the reader cannot open " + input};
    }
    std::string document;
    auto append = [&document](std::string_view bytes) {
        document += bytes;
        return true;
    };
    lurvo::ShorelineXmlWriter writer;
    writer.begin_document(lurvo::ByteSink(append));
    lurvo::PolygonHeader header;
    std::vector<lurvo::ShorePoint> points;
    std::vector<lurvo::UnitVector> vectors;
    std::int32_t east_limit = lurvo::first_east_limit;
    while (reader.read_header(header)) {
        points.clear();
        lurvo::ShorePoint point;
        for (std::int32_t i = 0; i < header.point_count; ++i) {
            if (!reader.read_point(point)) {
                return {false, {}, "a point list cut short in " + input};
            }
            points.push_back(point);
        }
        vectors.resize(points.size());
        lurvo::to_unit_vectors(points, header.wrap_flag, east_limit, vectors);
        writer.begin_polygon();
        writer.write_points(vectors);
        writer.end_polygon();
        east_limit = lurvo::later_east_limit;
    }
    if (reader.read_failed()) {
        return {false, {}, "a read error in " + input};
    }
    writer.end_document();
    if (writer.failed()) {
        return {false, {}, "the writer failed"};
    }
    return {true, std::move(document), {}};
}

// Counts the documents that equal `expected`, and prints each one that does not.
class Comparison {
  public:
    explicit Comparison(std::string_view input) : input_(input) {}

    void check(std::string_view way, const Made& made, const std::string& expected) {
        ++documents_;
        if (!made.ok) {
            std::printf("FAIL: %.*s, %.*s: %s\n", static_cast<int>(input_.size()), input_.data(),
                        static_cast<int>(way.size()), way.data(), made.error.c_str());
            ++failures_;
        } else if (made.document != expected) {
            std::size_t at = 0;
            while (at < made.document.size() && at < expected.size() &&
                   made.document[at] == expected[at]) {
                ++at;
            }
            std::printf(
                "FAIL: %.*s, %.*s: %zu bytes, not the program's %zu; first "
                "difference at byte %zu\n",
                static_cast<int>(input_.size()), input_.data(), static_cast<int>(way.size()),
                way.data(), made.document.size(), expected.size(), at);
            ++failures_;
        }
    }

    int documents() const { return documents_; }
    int failures() const { return failures_; }

  private:
    std::string_view input_;
    int documents_ = 0;
    int failures_ = 0;
};

int check_version() {
    const lurvo::Version version = lurvo::library_version();
    if (version.major != LURVO_VERSION_MAJOR || version.minor != LURVO_VERSION_MINOR ||
        version.patch != LURVO_VERSION_PATCH ||
        std::string_view(version.text) != LURVO_VERSION_STRING ||
        LURVO_VERSION_NUMBER != version.major * 10000 + version.minor * 100 + version.patch) {
        std::printf("FAIL: the library is version %s, its headers %s\n", version.text,
                    LURVO_VERSION_STRING);
        return 1;
    }
    return 0;
}

int check_missing_input(const std::string& work_dir) {
    const std::string missing = work_dir + "/no such file.b";
    const std::string output = work_dir + "/missing.xml";
    const lurvo::ConversionResult result = lurvo::convert_file(missing.c_str(), output.c_str());
    const std::string expected = "Could not find file " + missing + ".";
    if (result.outcome() != lurvo::Outcome::input_not_found || result.sentence() != expected ||
        read_file(output)) {
        std::printf("FAIL: a missing input gave \"%.*s\"\n",
                    static_cast<int>(result.sentence().size()), result.sentence().data());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    unsigned threads = 0;
    if (args.size() < 4 || args.size() % 2 != 0 ||
        std::from_chars(args[0].data(), args[0].data() + args[0].size(), threads).ec !=
            std::errc{} ||
        threads == 0) {
        std::fputs("usage: lurvo_consumer THREADS WORK_DIR INPUT EXPECTED [INPUT EXPECTED]...\n",
                   stderr);
        return 2;
    }
    const std::string& work_dir = args[1];
    int failures = check_version() + check_missing_input(work_dir);
    int documents = 0;
    for (std::size_t pair = 2; pair < args.size(); pair += 2) {
        const std::string& input = args[pair];
        const std::optional<std::string> expected = read_file(args[pair + 1]);
        if (!expected) {
            std::printf("FAIL: cannot read %s\n", args[pair + 1].c_str());
            ++failures;
            continue;
        }
        Comparison comparison(input);
        const std::string output = work_dir + "/consumer.xml";
        comparison.check("convert_file", convert_into_file(input, output), *expected);
        comparison.check("convert_to_sink", convert_into_string(input), *expected);
        comparison.check("record by record", convert_record_by_record(input), *expected);

        // Every thread converts the same input at once, each into its own file and string.
        std::vector<Made> into_files(threads);
        std::vector<Made> into_strings(threads);
        std::vector<std::thread> running;
        for (unsigned t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                into_files[t] =
                    convert_into_file(input, work_dir + "/thread-" + std::to_string(t) + ".xml");
                into_strings[t] = convert_into_string(input);
            });
        }
        for (std::thread& thread : running) {
            thread.join();
        }
        for (unsigned t = 0; t < threads; ++t) {
            comparison.check("a thread's convert_file", into_files[t], *expected);
            comparison.check("a thread's convert_to_sink", into_strings[t], *expected);
        }
        std::printf("%s: %d documents, %d differ from the program's (%zu bytes)\n", input.c_str(),
                    comparison.documents(), comparison.failures(), expected->size());
        failures += comparison.failures();
        documents += comparison.documents();
    }
    if (failures != 0) {
        std::printf("lurvo_consumer: %d failures\n", failures);
        return 1;
    }
    std::printf("lurvo_consumer: library %s, %d documents, every one the program's\n",
                lurvo::library_version().text, documents);
    return 0;
}
