// What a fuzz target does when an invariant fails: says which and aborts, so that libFuzzer
// keeps the input as a crash and a corpus replay fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lurvo::fuzz {

inline void require(bool holds, const std::string& what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
        std::abort();
    }
}

}  // namespace lurvo::fuzz
