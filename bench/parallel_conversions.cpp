// Conversions in threads of one process, as a caller's thread pool would run them: each input
// converted by lurvo::convert_file, in a thread of its own, into OUTPUT_DIR/N.xml. The benchmark
// times it against as many lurvo processes at once.
//
//   parallel_conversions OUTPUT_DIR INPUT...
//
// Exit status 0 when every conversion succeeded; otherwise each failure's message on standard
// error and status 1.
#include <lurvo/lurvo.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: parallel_conversions OUTPUT_DIR INPUT...\n", stderr);
        return 2;
    }
    const std::string output_dir = argv[1];
    std::vector<lurvo::ConversionResult> results(static_cast<std::size_t>(argc - 2));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string output = output_dir + "/" + std::to_string(i) + ".xml";
            results[i] = lurvo::convert_file(argv[i + 2], output.c_str());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int status = 0;
    for (const lurvo::ConversionResult& result : results) {
        if (!result.ok()) {
            std::fprintf(stderr, "lurvo:  %.*s\n", static_cast<int>(result.sentence().size()),
                         result.sentence().data());
            status = 1;
        }
    }
    return status;
}
