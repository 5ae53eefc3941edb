// What a fuzz target does when an invariant fails: says which, with the details given, and
// aborts, so that libFuzzer keeps the input as a crash and a corpus replay fails. The details
// are only put together on a failure: a check that holds costs a comparison.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lurvo::fuzz {

inline void print_detail(std::string_view detail) {
    std::fprintf(stderr, " %.*s", static_cast<int>(detail.size()), detail.data());
}

template <typename... Details>
void require(bool holds, std::string_view what, const Details&... details) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "invariant broken: %.*s", static_cast<int>(what.size()), what.data());
    (print_detail(details), ...);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace lurvo::fuzz
