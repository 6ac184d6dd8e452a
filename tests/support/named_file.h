// For the test-only stand-ins of the C library's file calls: which file a descriptor is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace plaitrex::test {

// Whether the descriptor's file has a path ending in "/" and the name that the environment
// variable holds; false when the variable is unset or empty.
inline bool IsNamedFile(int fd, const char* variable) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') return false;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0) return false;
    std::string wanted = "/";
    wanted += name;
    return std::string_view(target, static_cast<std::size_t>(size)).ends_with(wanted);
}

}  // namespace plaitrex::test
