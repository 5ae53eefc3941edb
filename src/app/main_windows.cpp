// The Windows entry point. The argument list comes as Windows holds it, in UTF-16 (wmain; the
// narrow main would get it in the ANSI code page, where most names have no spelling), and goes
// to the rest of the program in WTF-8, which keeps every name exactly and which the platform
// functions decode back to the same units (platform/wide_names.h).
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "app/program.h"
#include "platform/diagnostics.h"
#include "platform/memory.h"
#include "platform/wide_names.h"

int wmain(int argc, wchar_t** argv) {
    namespace platform = lurvo::platform;
    const auto count = static_cast<std::size_t>(argc);
    std::size_t text_size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        text_size += platform::wtf8_size(argv[i]) + 1;
    }
    // By malloc, like the run's buffers (platform/memory.h): a lack of memory is answered.
    const auto text = platform::allocate_bytes<char>(text_size);
    const std::unique_ptr<const char*[], platform::FreeMemory> arguments(
        static_cast<const char**>(std::malloc((count + 1) * sizeof(const char*))));
    if (!text || !arguments) {
        platform::write_error_line({"lurvo:  Not enough memory.\n"});
        return 1;
    }
    char* end = text.get();
    for (std::size_t i = 0; i < count; ++i) {
        arguments[i] = end;
        end = platform::write_wtf8(argv[i], end);
        *end++ = '\0';
    }
    arguments[count] = nullptr;
    return lurvo::program::run_main(argc, arguments.get());
}
