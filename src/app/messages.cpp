/*
 * Sends each message to standard error through os::write_error_line, an outcome being first
 * composed into a sentence for the plain overload.
 */
#include "app/messages.h"

#include <new>
#include <string>

#include "os/diagnostics.h"

namespace lurvo::program {

namespace os = detail::os;

void write_message(std::string_view sentence) noexcept {
    // Passed as pieces, so no joined string is allocated here, even when reporting a lack of
    // memory.
    os::write_error_line({message_prefix, sentence, "\n"});
}

void write_message(Outcome outcome, const detail::SentenceDetails& details) noexcept {
    // Appending may throw, and an exception leaving a noexcept function would terminate the
    // process.
    try {
        std::string sentence;
        detail::compose_sentence(outcome, details,
                                 [&sentence](std::string_view piece) { sentence += piece; });
        write_message(sentence);
    } catch (const std::bad_alloc&) {
        write_message(detail::sentence_of_lack_of_memory);
    }
}

void write_usage() noexcept {
    // The traditional wording, which scripts may match.
    os::write_error_line({"usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"});
}

}  // namespace lurvo::program
