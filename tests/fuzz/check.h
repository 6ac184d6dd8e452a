// What a fuzz target does when a property fails: say which, and stop, so the fuzzer keeps the
// input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace plaitrex::fuzz {

inline void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace plaitrex::fuzz
