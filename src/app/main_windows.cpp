// The Windows entry point. The argument list comes as Windows holds it, in UTF-16 (wmain; the
// narrow main would get it in the ANSI code page, where most names have no spelling), and goes
// to the rest of the program in WTF-8, which keeps every name exactly and which the platform
// functions decode back to the same units (os/wide_names.h).
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "app/messages.h"
#include "app/program.h"
#include "os/memory.h"
#include "os/wide_names.h"

int wmain(int argc, wchar_t** argv) {
    namespace os = lurvo::detail::os;
    const auto count = static_cast<std::size_t>(argc);
    std::size_t text_size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        text_size += os::wtf8_size(argv[i]) + 1;
    }
    // By malloc, like the run's buffers (os/memory.h): a lack of memory is answered.
    const auto text = os::allocate_bytes<char>(text_size);
    const std::unique_ptr<const char*[], os::FreeMemory> arguments(
        static_cast<const char**>(std::malloc((count + 1) * sizeof(const char*))));
    if (!text || !arguments) {
        lurvo::program::write_message(lurvo::detail::sentence_of_lack_of_memory);
        return 1;
    }
    char* end = text.get();
    for (std::size_t i = 0; i < count; ++i) {
        arguments[i] = end;
        end = os::write_wtf8(argv[i], end);
        *end++ = '\0';
    }
    arguments[count] = nullptr;
    return lurvo::program::run_main(argc, arguments.get());
}
