// For the test-only stand-ins of the C library's file calls: which file a descriptor is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace plaitrex::test {

// Whether the path ends in "/" and the name that the environment variable holds, or is the
// temporary file that stands in for that name until it is complete ("/.NAME.plaitrex-XXXXXX");
// false when the variable is unset or empty.
inline bool IsNamedPath(std::string_view path, const char* variable) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') return false;
    const std::string_view file = path.substr(path.rfind('/') + 1);
    std::string wanted = "/", temporary = ".";
    wanted += name;
    temporary += name;
    temporary += ".plaitrex-";
    return path.ends_with(wanted) ||
           (file.starts_with(temporary) && file.size() == temporary.size() + 6);
}

// Whether the descriptor's file is one IsNamedPath names, or a file with no name (made with
// O_TMPFILE, "/folder/#12345 (deleted)" to the system, even once it has one): the output
// written before it takes the name, as the test's output is the only such file.
inline bool IsNamedFile(int fd, const char* variable) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0) return false;
    const std::string_view path(target, static_cast<std::size_t>(size));
    const std::string_view file = path.substr(path.rfind('/') + 1);
    if (file.starts_with("#") && file.ends_with(" (deleted)")) {
        const char* name = std::getenv(variable);
        return name != nullptr && *name != '\0';
    }
    return IsNamedPath(path, variable);
}

}  // namespace plaitrex::test
